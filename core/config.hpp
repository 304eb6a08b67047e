#pragma once
// The configuration record: every section with its fields in declaration order.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lattiro {

struct GridSpec {
    std::uint32_t cols = 0;
    std::uint32_t rows = 0;
    friend bool operator==(const GridSpec&, const GridSpec&) = default;
};

struct NormRect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    friend bool operator==(const NormRect&, const NormRect&) = default;
};

struct ZoneLayout {
    std::string name;
    std::vector<NormRect> zones;
    std::int32_t gap = 0;
    std::int32_t margin = 0;
    friend bool operator==(const ZoneLayout&, const ZoneLayout&) = default;
};

struct Bands {
    std::int32_t margin = 16;
    std::int32_t gap = 16;
    float left = 0.25f;
    float center = 0.5f;
    float right = 0.25f;
    std::int32_t two_column_max_width = 1920;
    friend bool operator==(const Bands&, const Bands&) = default;
};

}  // namespace lattiro
