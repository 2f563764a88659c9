// Registration of the input system variables (112..515) with the variable
// store. The store calls one routine per number without the number, so each
// number gets its own small instantiation.
#include <array>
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

// One getter and one setter per number, as tables (a pack expansion in an
// initialiser list, not a fold: clang limits fold nesting to 256).
template <int... I>
constexpr std::array<SysIntGetter, sizeof...(I)> Getters(std::integer_sequence<int, I...>) {
    return {&Get<kFirst + I>...};
}
template <int... I>
constexpr std::array<SysIntSetter, sizeof...(I)> Setters(std::integer_sequence<int, I...>) {
    return {&Set<kFirst + I>...};
}

constexpr auto kGetters = Getters(std::make_integer_sequence<int, kLast - kFirst + 1>{});
constexpr auto kSetters = Setters(std::make_integer_sequence<int, kLastWritable - kFirst + 1>{});

}  // namespace

void RegisterInputSystemVariables() {
    for (int n = kFirst; n <= kLast; ++n)
        RegisterSystemInteger(n, kGetters[n - kFirst], n <= kLastWritable ? kSetters[n - kFirst] : nullptr);
}

}  // namespace nv
