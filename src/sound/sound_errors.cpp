// Texts of the "DEBUG Message" box that ends the program when the sound
// thread fails.
#include <string>

#include "sound/sound_engine.h"

namespace nv {

namespace {

const char* FixedText(int code) {
    switch (code) {
        case 1: case 310: case 330: case 410: case 430: case 1010:
            return "サウンドバッファがありませんでした。";
        case 110: case 120: case 440:
            return "サウンド再生エラーです。";
        case 320: case 340: case 420:
            return "サウンド再生位置取得エラーです。";
        case 1020: return "ファイルが開けませんでした。";
        case 1030: return "oggファイルとして正しく認識できませんでした。";
        case 1040: return "シークできないoggファイルでした。";
        case 1045: return "複数曲連結OGGには対応していません。";
        case 1050: return "oggファイルの詳細を取得できませんでした。";
        case 1060: case 1080: return "DirectSoundバッファエラーです。";
        case 1070: case 1090: return "DirectSoundバッファが確保できませんでした。";
        case 1120: return "DirectSoundバッファ作成エラーです。";
        case 2010: case 3010: return "oggファイルを正しく開けませんでした。";
        case 2020: case 3020: return "oggファイルをシークできませんでした。";
        case 3030: return "サウンドバッファに書き込みできませんでした。";
        case 90001: case 90002: return "oggデコードエラーです。";
        default:
            return "サウンド関係で内部エラーが発生しました。処理を停止します。\n\n"
                   "このエラーが発生した場合、宜しければエラー番号と一緒に\n"
                   "システム制作者までご報告いただけますと非常に助かります。";
    }
}

}  // namespace

std::string SoundErrorMessage(int code) {
    // Chained Ogg streams are a known limitation, not an internal fault: the
    // text stands alone.
    if (code == 1045) return FixedText(code);
    const int shown = code < 0 ? -code : code;
    return "エラー番号：" + std::to_string(shown) + "\n\n" + FixedText(code);
}

}  // namespace nv
