// The image-sequence commands: SEQUENCE_FRAME (91) opens a sequence file
// and/or draws one of its frames into an image layer, SEQUENCE_CLOSE (92)
// releases the open sequence, SEQUENCE_GET (93) reads the frame count or a
// header value into a variable.
#pragma once

namespace nv {

int HandleSequenceFrame();
int HandleSequenceClose();
int HandleSequenceGet();

}  // namespace nv
