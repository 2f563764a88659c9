// Registration of the input system variables (112..515) with the variable
// store. The store calls one routine per number without the number, so each
// number gets its own small instantiation.
#include <utility>

#include "platform/input.h"
#include "script/sysvars.h"

namespace nv {

namespace {

constexpr int kFirst = 112, kLastWritable = 382, kLast = 515;

template <int N>
int64_t Get(int64_t element) {
    int64_t v = 0;
    ReadInputVariable(N, element, &v);
    return v;
}

template <int N>
void Set(int64_t element, int64_t value) {
    WriteInputVariable(N, element, value);
}

template <int... I>
void RegisterAll(std::integer_sequence<int, I...>) {
    ((RegisterSystemInteger(kFirst + I, &Get<kFirst + I>, kFirst + I <= kLastWritable ? &Set<kFirst + I> : nullptr)),
     ...);
}

}  // namespace

void RegisterInputSystemVariables() { RegisterAll(std::make_integer_sequence<int, kLast - kFirst + 1>{}); }

}  // namespace nv
