// Every message code the runtime reports, by name, and what a report does to
// the run afterwards.
//
// The numbers are what players and game authors see in the error dialog and
// what a project's message table ("nvbin\nve.nbn") is keyed by, so they never
// change: a new report gets a new number, an old name keeps its number. The
// texts live in the message table (nvasm writes a default for every code; the
// 104xxx file and pack codes and a few others have built-in texts that win,
// see report.cpp). Arguments are listed where a code takes any, in the order
// the text's conversions expect them.
#pragma once

#include <cstdint>

namespace nv {

// clang-format off
enum class Msg : int32_t {
    // ---- 100xxx: general, pictures, named trees and layers ----
    LicenceNotice             = 100000,  // the libraries' licence notice (built in)
    OutOfMemory               = 100010,
    UnusableFileKind          = 100030,  // command name, file name
    BmpNoSignature            = 100070,  // file name: no "BM" at the start
    BmpBrokenHeader           = 100080,  // file name: pixel data offset or size wrong
    BmpCompressedPalette      = 100090,  // file name: compressed 4- or 8-bit BMP
    PictureTooLarge           = 100091,  // file name: a side above 8192 (or empty)
    BmpTopDown                = 100092,  // file name: negative height
    PngDecodeFailed           = 100200,
    JpegDecodeFailed          = 100210,
    GifDecodeFailed           = 100215,
    PsdNotSupported           = 100220,  // file name
    MissingFolder             = 100230,  // the missing path segment
    NewLayerWithoutPriority   = 100240,  // command name
    SpaceInName               = 100242,  // the path
    ResizeNeedsWidthAndHeight = 100243,  // command name
    SizeWithoutFile           = 100244,  // command name
    NewMenuWithoutText        = 100260,  // command name, menu name
    RuleImageSizeMismatch     = 100310,  // layer name, width, height, rule name, width, height

    // ---- 101xxx: argument checks ----
    ValueOutOfRange           = 101000,  // command, parameter, value (64-bit), minimum, maximum
    ValueBelowMinimum         = 101010,  // command, parameter, value (64-bit), minimum
    NotAColourOrMinusOne      = 101020,  // command, parameter, value (64-bit)
    NotAColour                = 101030,  // command, parameter, value (64-bit)
    TooManyElements           = 101100,  // the element limit
    NoElements                = 101110,  // zero or negative element count
    WrongVariableType         = 101140,
    ReadOnlySystemVariable    = 101150,
    ValueAboveMaximum         = 101210,  // command, parameter, value (64-bit), maximum
    NegativeValue             = 101220,  // command, parameter, value (64-bit)
    NewLayerWithoutSource     = 101230,  // command, layer path: no file and no share source
    FontNumberTooLarge        = 101240,  // command, parameter, value, font count
    LayerNotFound             = 101250,  // command, layer path
    SourceForGroupLayer       = 101280,  // command: file or share source on a group path
    RectangleWithSwap         = 101281,  // command, selector name
    RectangleWithRotation     = 101282,  // command, parameter name
    RectangleWithMosaic       = 101283,  // command, parameter name
    RectangleWithShuffle      = 101284,  // command, parameter name
    GroupAsImageLayer         = 101291,  // command, path
    FileForSoundGroup         = 101292,  // command
    GroupAsTaskName           = 101293,  // command, path
    PointNeedsBothCoordinates = 101295,  // command, parameter name
    CopyWithoutDestination    = 101296,  // command, selector name
    SwapWithoutPartner        = 101297,  // command, selector name
    NoOutputLayer             = 101298,  // command, selector name
    OutputLayerSizeMismatch   = 101299,  // command, selector name
    BlockWithoutOpener        = 101300,  // command, command, the block's opening command
    NotForMainWindow          = 101310,  // command, parameter, value (64-bit)
    NewWindowWithoutTitle     = 101320,  // command
    HideMainWindow            = 101330,  // command, parameter, value (64-bit)
    NoSuchTask                = 101400,  // command, path
    DeleteSystemTask          = 101420,  // command
    EmptyText                 = 101450,  // command, parameter
    EmptyMovieName            = 101510,
    MoviePlayFailed           = 101520,
    NestingTooDeep            = 101600,  // command, command, the depth limit

    // ---- 102xxx: message text, fonts, save files, task state ----
    MessageTooLong       = 102000,
    MessagePieceTooLong  = 102030,
    FontCreateFailed     = 102040,
    DataFileOpenFailed   = 102100,  // command, parameter, file name
    SlotNotInFile        = 102110,  // command, parameter
    StoredKindMismatch   = 102120,  // command, the command declaring the target's kind
    TaskScriptNotFound   = 102130,  // command, script file name
    SaveFileCreateFailed = 102140,  // command, file name, system error number, its text
    SaveNameHasFolder    = 102150,  // command, file name
    SaveNameTooLong      = 102160,  // command, file name
    SlotPending          = 102170,  // command, parameter, slot
    PathOutsideGame      = 102180,  // command, path: absolute, a drive or ".." in a file command's path

    // ---- 104xxx-106xxx: files, packs, project, screen (104xxx and 106010 built in) ----
    FileUnreadable         = 104010,  // file name
    NoMemoryForFile        = 104030,  // file name ("" for a pixel buffer)
    FileMissing            = 104060,  // file name
    PackEntryDamaged       = 104100,  // pack name, entry name
    TooManyFolders         = 104110,
    FoldersTooDeep         = 104111,
    PackFormatMismatch     = 104120,  // pack name
    TooManyPacks           = 104130,  // the pack limit
    TooManyPackEntries     = 104140,  // the entry limit
    DuplicatePackEntry     = 104150,  // entry name
    ProjectVersionMismatch = 105000,
    ScreenModeChangeFailed = 105210,
    UnpackFailed           = 106010,  // file name

    // ---- 107xxx-108xxx: variables, expressions, labels, save data contents ----
    SubscriptOutOfRange          = 107010,
    UndeclaredVariable           = 108010,  // variable number
    SaveFileMalformed            = 108030,
    SaveFileWrongVersion         = 108040,
    LayerIntoVariable            = 108050,
    StoredDataTooLarge           = 108070,
    StoredDimensionCountMismatch = 108080,
    StoredDimensionSizeMismatch  = 108090,
    VariableIntoLayer            = 108100,
    StoredLayerDamaged           = 108110,
    LoopEndWithoutLoop           = 108120,
    LabelNotFound                = 108180,  // label name
    ConversionNeedsTextAndNumber = 108200,
    NotANumber                   = 108210,
    TextRequired                 = 108220,

    // ---- 110xxx: sound ----
    SoundDeviceFailed = 110010,
    SoundQueueFull    = 110200,

    // ---- 120xxx, 160xxx: text operations and expression types ----
    SubstringStartPastEnd = 120010,
    SubstringCountPastEnd = 120020,
    DeleteStartPastEnd    = 120110,
    DeleteCountPastEnd    = 120120,
    TextNumberMix         = 160010,

    // ---- 900xxx-901xxx: internal errors (damaged project data or engine limits) ----
    StoredFormatInvalid        = 900000,
    UnknownDisplayCode         = 900010,
    NoPath                     = 900020,
    UnknownOperator            = 900030,  // also: an evaluator capacity limit reached
    MalformedExpression        = 900031,  // short operand, stack underflow, bad type
    UnpackBufferTooSmall       = 900040,  // file name (built in)
    NoSuchCommand              = 900050,  // an opcode without a command
    BadInstructionIndex        = 900060,  // script file name, index, instruction count
    MalformedArguments         = 900062,  // (script file name, line, when known)
    BadLabelIndex              = 900063,  // label index, label count
    DeclarationBeyondVariables = 900070,  // variable number
    MalformedDeclarations      = 900071,
    TitleTooLong               = 901000,
    BadConfigValue             = 901020,  // screen size or frame-thread mode
    BadScriptListIndex         = 901030,
    PackOpenFailed             = 901040,  // pack name (built in)
};
// clang-format on

// The number a code is shown and looked up by.
constexpr int MsgNumber(Msg m) {
    return static_cast<int>(m);
}

// What a report does to the run: Stop ends the script system and the program
// after the current turn; GoOn only reports.
enum class Then : uint8_t { GoOn = 0, Stop = 1 };

}  // namespace nv
