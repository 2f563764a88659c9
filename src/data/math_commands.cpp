// MATH: one function of one or two operand expressions, stored in a variable.
// PERSPECTIVE_CALC: a drawing position and scale pair from depth values held
// in two array variables (every 100 units of depth difference doubles or
// halves the size).
#include "data/math_commands.h"

#include <cmath>

#include "base/zutil.h"
#include "script/arguments.h"
#include "script/evaluator.h"
#include "script/random.h"
#include "script/variables.h"

namespace nv {
namespace {

constexpr int kOpMath = 46;
constexpr int kOpPerspective = 47;

// The values are parameter indexes; 0 to 3 are the output, the first operand, the second operand
// and the CRC text.
enum MathFn : int {
    kSin = 4, kAsin = 5, kSinh = 6, kCos = 7, kAcos = 8, kCosh = 9, kTan = 10, kAtan = 11,
    kAtan2 = 12, kTanh = 13, kSqrt = 14, kAbs = 15, kExp = 16, kLog = 17, kLog10 = 18,
    kPow = 19, kRandom = 20, kCrc = 21,
};

// The function flags in the order that decides which one runs.
constexpr int kFlagOrder[] = {kSin, kCos, kTan, kAsin, kAcos, kSinh, kCosh, kTanh, kAtan,
                              kAtan2, kSqrt, kAbs, kExp, kLog, kLog10, kPow, kRandom, kCrc};

// Only one-operand real functions come here; kLog10 is served by the default branch.
double Apply1(int fn, double x) {
    switch (fn) {
    case kSin: return std::sin(x);
    case kAsin: return std::asin(x);
    case kSinh: return std::sinh(x);
    case kCos: return std::cos(x);
    case kAcos: return std::acos(x);
    case kCosh: return std::cosh(x);
    case kTan: return std::tan(x);
    case kAtan: return std::atan(x);
    case kTanh: return std::tanh(x);
    case kSqrt: return std::sqrt(x);
    case kExp: return std::exp(x);
    case kLog: return std::log(x);
    default: return std::log10(x);
    }
}

}  // namespace

int HandleMath() {
    if (DecodeArgs(kOpMath) != 0) return -1;
    int fn = 0;
    // The first flag in kFlagOrder that is given wins, whatever its index: with both kSin and kCos
    // given, only sine runs.
    for (int f : kFlagOrder)
        if (ArgGiven(f)) {
            fn = f;
            break;
        }
    // With no function flag or no output variable, nothing is stored and the command still returns
    // 0.
    if (fn == 0 || !ArgGiven(0)) return 0;
    const int64_t v = ArgOf(0).varNumber;
    const int64_t e = ArgOf(0).element;

    if (fn == kCrc) {
        if (!ArgGiven(3)) return 0;
        // The CRC needs only the text of parameter 3, not operand 1.
        SetInteger(v, e, static_cast<int64_t>(Crc32(ArgText(3))));
        return 0;
    }
    if (!ArgGiven(1)) return 0;
    const ArgSlot& a = ArgOf(1);
    // These three take two operands; without the second one nothing is stored.
    const bool binary = fn == kAtan2 || fn == kPow || fn == kRandom;
    if (binary && !ArgGiven(2)) return 0;

    switch (fn) {
    case kRandom: {
        int64_t lo = EvaluateInteger(a.type, a.code);
        // Each evaluation is checked at once, so a failed expression returns -1 before anything is
        // stored.
        if (g_evalOut.failed) return -1;
        const ArgSlot& b = ArgOf(2);
        int64_t hi = EvaluateInteger(b.type, b.code);
        if (g_evalOut.failed) return -1;
        SetInteger(v, e, RandomInRange(lo, hi));
        return 0;
    }
    case kAbs:
        // A type 1 operand takes the integer path and a type 2 the real path; any other type
        // stores nothing.
        if (a.type == 1) {
            int64_t x = EvaluateInteger(1, a.code);
            if (g_evalOut.failed) return -1;
            // Negating through uint64_t avoids signed overflow, so the most negative value comes
            // back as itself.
            SetInteger(v, e, x < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(x)) : x);
        } else if (a.type == 2) {
            double x = EvaluateReal(2, a.code);
            if (g_evalOut.failed) return -1;
            SetReal(v, e, std::fabs(x));
        }
        return 0;
    case kAtan2:
    case kPow: {
        // The first operand is y, or the base, and the second is x, or the exponent, as in
        // atan2(y, x) and pow(y, x).
        double y = EvaluateReal(a.type, a.code);
        if (g_evalOut.failed) return -1;
        const ArgSlot& b = ArgOf(2);
        double x = EvaluateReal(b.type, b.code);
        if (g_evalOut.failed) return -1;
        SetReal(v, e, fn == kAtan2 ? std::atan2(y, x) : std::pow(y, x));
        return 0;
    }
    default: {
        // Sine and cosine always evaluate in real mode; the other functions
        // follow the operand's own expression type.
        double x = (fn == kSin || fn == kCos) ? EvaluateReal(2, a.code) : EvaluateReal(a.type, a.code);
        if (g_evalOut.failed) return -1;
        SetReal(v, e, Apply1(fn, x));
        return 0;
    }
    }
}

int HandlePerspectiveCalc() {
    if (DecodeArgs(kOpPerspective) != 0) return -1;
    if (!ArgGiven(0) || !ArgGiven(1)) return 0;
    const int64_t iv = ArgOf(0).varNumber;
    const int64_t fv = ArgOf(1).varNumber;
    // A missing element reads as 0 (the getters check the element count).
    auto I = [iv](int k) { return GetInteger(iv, k); };
    // Only real elements 3 to 27 are read; the other slots stay 0.
    double F[35];
    for (int k = 0; k < 35; ++k) F[k] = k >= 3 && k <= 27 ? GetReal(fv, k) : 0.0;

    // c scales the X terms and d the Y terms; an element value of 50 gives 0.5.
    const double c = F[20] / 100;
    const double d = F[21] / 100;
    double X, Y, Sx, Sy;
    // A nonzero integer element 7 skips depth: the position is element 13 or 14 less element 18 or
    // 19 times the scale percent, and the scale is elements 16 and 17 as they stand.
    if (I(7) != 0) {
        X = F[13] - F[18] * F[16] / 100;
        Y = F[14] - F[19] * F[17] / 100;
        Sx = F[16];
        Sy = F[17];
    } else {
        // The scale percent doubles for every 100 units of depth difference: F[5]=200, F[8]=100
        // and F[27]=0 give 100*2^1 = 200.
        const double S1 = 100 * std::pow(2.0, (F[5] - F[8] + F[27]) / 100);
        double S = 100 * std::pow(2.0, (F[5] - F[15] + F[27]) / 100);
        // The integer halving truncates before conversion, so 641 gives 320.
        const double h = static_cast<double>(I(5) / 2);
        const double vh = static_cast<double>(I(6) / 2);
        X = h + F[11] * c + (F[6] - F[9] - c * F[3]) * S1 / 100;
        Y = vh + F[12] * d + (F[7] - F[10] - d * F[4]) * S1 / 100;
        // When integer elements 1 and 2 differ, the element 9/10 offset is added at S1, and the
        // 13/14 position is added at S. With element 4 nonzero, the scale is instead taken from
        // depth element 24, and offsets 22/23 and 25/26 are included.
        if (I(1) != I(2)) {
            X = X + F[9] * S1 / 100;
            Y = Y + F[10] * S1 / 100;
            if (I(4) == 0) {
                X = X + (F[13] * c - F[18]) * S / 100;
                Y = Y + (F[14] * d - F[19]) * S / 100;
            } else {
                S = 100 * std::pow(2.0, (F[5] - F[24] + F[27]) / 100);
                X = X + ((F[13] + F[22]) * c - F[18] - F[25]) * S / 100;
                Y = Y + ((F[14] + F[23]) * d - F[19] - F[26]) * S / 100;
            }
        }
        // At F[16]=100 this term is zero; at F[16]=50 with F[18]=10 and S=200, X grows by
        // 50*10*200/10000 = 10.
        X = X + (100 - F[16]) * F[18] * S / 10000;
        Y = Y + (100 - F[17]) * F[19] * S / 10000;
        Sx = F[16] / 100 * S;
        Sy = F[17] / 100 * S;
    }
    // Each result only where the element exists; a text variable reports
    // 101140 for that element and the others are still written.
    const double out[4] = {X, Y, Sx, Sy};
    // Results go to elements 31 to 34 of the same real array, in the order X, Y, Sx, Sy.
    for (int k = 0; k < 4; ++k)
        if (ValidElement(fv, 31 + k)) SetReal(fv, 31 + k, out[k]);
    return 0;
}

}  // namespace nv
