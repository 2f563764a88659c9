// The text commands: FONT (21) and FONT_GET (22) for the eight font slots,
// and the message display commands MESSAGE_END (64), MESSAGE_SETUP (80),
// MESSAGE_GET (81), MESSAGE_TEXT (90) and MESSAGE_APPEND (94).
#pragma once

namespace nv {

int HandleFont();
int HandleFontGet();

int HandleMessageAppend();
int HandleMessageEnd();
int HandleMessageSetup();
int HandleMessageGet();
int HandleMessageText();

}  // namespace nv
