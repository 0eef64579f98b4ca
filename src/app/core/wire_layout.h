// The two arrangements of the Wire tab. Screens built once per arrangement are told which one
// they belong to; where the window's record keeps them in pairs, the narrow one is entry 0 and
// the wide one entry 1.
#pragma once

namespace vellmore::app {

enum class WireLayout { Narrow, Wide };

constexpr int wireIndex(WireLayout layout) {
    return layout == WireLayout::Narrow ? 0 : 1;
}

} // namespace vellmore::app
