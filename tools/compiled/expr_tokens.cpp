/*
 * Encodes expression tokens as bytes: each token is the operator byte, a two-byte little-endian
 * operand length and the operand. The Append functions extend an existing buffer, and the
 * value-returning functions build a fresh buffer through them.
 */
#include "compiled/expr_tokens.h"

#include <cstring>

namespace nv::compiled {

namespace {

void LittleEndian(uint64_t v, uint8_t (&b)[8]) {
    for (int k = 0; k < 8; ++k) b[k] = static_cast<uint8_t>(v >> (8 * k));
}

}  // namespace

void AppendToken(ExprCode* out, char op, std::span<const uint8_t> operand) {
    out->push_back(static_cast<uint8_t>(op));
    // The operand length is stored as its low 16 bits, low byte first.
    out->push_back(static_cast<uint8_t>(operand.size() & 0xFF));
    out->push_back(static_cast<uint8_t>((operand.size() >> 8) & 0xFF));
    out->insert(out->end(), operand.begin(), operand.end());
}

void AppendIntLiteral(ExprCode* out, int64_t v) {
    uint8_t b[8];
    LittleEndian(static_cast<uint64_t>(v), b);
    // The smallest signed range that holds v picks the form, and the low bytes of the
    // little-endian value carry it. For example, 300 is outside the i8 range but inside i16, so it
    // becomes 'W' with bytes 0x2C 0x01, while -1 becomes 'B' 0xFF.
    if (v >= INT8_MIN && v <= INT8_MAX) AppendToken(out, 'B', {b, 1});
    else if (v >= INT16_MIN && v <= INT16_MAX) AppendToken(out, 'W', {b, 2});
    else if (v >= INT32_MIN && v <= INT32_MAX) AppendToken(out, 'I', {b, 4});
    else AppendToken(out, 'L', {b, 8});
}

void AppendRealLiteral(ExprCode* out, double v) {
    uint64_t bits;
    // memcpy takes the double's bit pattern so that the same eight bytes are written low byte
    // first on any host.
    std::memcpy(&bits, &v, 8);
    uint8_t b[8];
    LittleEndian(bits, b);
    AppendToken(out, 'F', b);
}

void AppendVariable(ExprCode* out, char op, int number, bool system) {
    // The operand is three bytes: the marker, then the low and high byte of the number.
    const uint8_t operand[3] = {static_cast<uint8_t>(system ? '#' : '`'), static_cast<uint8_t>(number & 0xFF),
                                static_cast<uint8_t>((number >> 8) & 0xFF)};
    AppendToken(out, op, operand);
}

ExprCode Token(char op, std::span<const uint8_t> operand) {
    ExprCode out;
    AppendToken(&out, op, operand);
    return out;
}

ExprCode Int64Literal(int64_t v) {
    uint8_t b[8];
    LittleEndian(static_cast<uint64_t>(v), b);
    // Unlike AppendIntLiteral, this always uses the eight-byte form, even for small values.
    return Token('L', b);
}

ExprCode RealLiteral(double v) {
    ExprCode out;
    AppendRealLiteral(&out, v);
    return out;
}

ExprCode TextToken(std::string_view operand) {
    return Token('M', {reinterpret_cast<const uint8_t*>(operand.data()), operand.size()});
}

ExprCode Variable(char op, int number, bool system) {
    ExprCode out;
    AppendVariable(&out, op, number, system);
    return out;
}

}  // namespace nv::compiled
