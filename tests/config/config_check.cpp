// lattiro-config-check: reads a configuration file exactly as loading does and prints what it reads as.
//
//   lattiro-config-check FILE              the Config in a complete debug form, or the five-line error text
//   lattiro-config-check --default         the text written for the default configuration
//   lattiro-config-check --roundtrip FILE  the text written for what FILE reads as
//
// Exit status: 0 when FILE reads, 1 when it is malformed, 2 for a usage or file error.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fmt/format.h>

#include "app/config_read.hpp"
#include "app/config_write.hpp"
#include "toml/write.hpp"

namespace lattiro {
namespace {

std::string quoted(const std::string& text) {
    return fmt::format("{:?}", text);
}

std::string texts(const std::vector<std::string>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i ? ", " : "") + quoted(list[i]);
    return out + "]";
}

std::string real(float value) {
    return toml::format_float(value);
}

std::string grid(const GridSpec& g) {
    return fmt::format("GridSpec {{ cols: {}, rows: {} }}", g.cols, g.rows);
}

std::string debug_form(const Config& c) {
    std::string out = "Config {\n";
    out += "    grid: " + grid(c.grid) + ",\n";
    out += "    monitor_grid: {";
    for (const auto& [name, spec] : c.monitor_grid)
        out += "\n        " + quoted(name) + ": " + grid(spec) + ",";
    out += c.monitor_grid.empty() ? "},\n" : "\n    },\n";
    out += fmt::format("    zones: ZoneLayout {{\n        name: {},\n        zones: [", quoted(c.zones.name));
    for (const auto& z : c.zones.zones) {
        out += fmt::format("\n            NormRect {{ x: {}, y: {}, w: {}, h: {} }},", real(z.x), real(z.y),
                           real(z.w), real(z.h));
    }
    out += c.zones.zones.empty() ? "],\n" : "\n        ],\n";
    out += fmt::format("        gap: {},\n        margin: {},\n    }},\n", c.zones.gap, c.zones.margin);
    const auto& b = c.bands;
    out += fmt::format(
        "    bands: Bands {{ margin: {}, gap: {}, left: {}, center: {}, right: {}, two_column_max_width: {} "
        "}},\n",
        b.margin, b.gap, real(b.left), real(b.center), real(b.right), b.two_column_max_width);
    const auto& k = c.bindings;
    out += "    bindings: Bindings {\n";
    out += "        resize: " + texts(k.resize) + ",\n";
    out += "        move_: " + texts(k.move_) + ",\n";
    out += "        alt_layout: " + texts(k.alt_layout) + ",\n";
    const std::pair<const char*, const std::string*> chords[] = {
        {"swap", &k.swap},
        {"band_left", &k.band_left},
        {"band_center", &k.band_center},
        {"band_right", &k.band_right},
        {"fullscreen", &k.fullscreen},
        {"panic", &k.panic},
        {"nudge_left", &k.nudge_left},
        {"nudge_right", &k.nudge_right},
        {"nudge_up", &k.nudge_up},
        {"nudge_down", &k.nudge_down},
        {"grow_right", &k.grow_right},
        {"grow_down", &k.grow_down},
        {"shrink_right", &k.shrink_right},
        {"shrink_down", &k.shrink_down},
    };
    for (const auto& [name, chord] : chords)
        out += fmt::format("        {}: {},\n", name, quoted(*chord));
    out += "    },\n";
    const auto& o = c.overlay;
    out += fmt::format(
        "    overlay: OverlayStyle {{ opacity: {}, line: {}, fill: {}, anchor: {}, show_readout: {} }},\n",
        real(o.opacity), quoted(o.line), quoted(o.fill), quoted(o.anchor), o.show_readout);
    const auto& h = c.behaviour;
    out += fmt::format(
        "    behaviour: Behaviour {{ start_with_windows: {}, flash_on_swap: {}, flash_ms: {}, "
        "cursor_follows_swap: {}, "
        "focus_follows_swap: {} }},\n",
        h.start_with_windows, h.flash_on_swap, h.flash_ms, h.cursor_follows_swap, h.focus_follows_swap);
    out += "    ignore: " + texts(c.ignore) + ",\n}\n";
    return out;
}

bool read_file(const char* name, std::string& text) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

int write_text(const Config& config) {
    auto text = config_to_toml(config);
    if (const auto* error = std::get_if<WriteError>(&text)) {
        std::fprintf(stderr, "%s\n", error->message.c_str());
        return 1;
    }
    std::fwrite(std::get<std::string>(text).data(), 1, std::get<std::string>(text).size(), stdout);
    return 0;
}

int run(int argc, char** argv) {
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (argc == 2 && first == "--default") return write_text(default_config());
    const bool roundtrip = argc == 3 && first == "--roundtrip";
    if (!(argc == 2 && !first.starts_with("--")) && !roundtrip) {
        std::fprintf(stderr, "usage: lattiro-config-check FILE | --default | --roundtrip FILE\n");
        return 2;
    }
    const char* name = roundtrip ? argv[2] : argv[1];
    std::string text;
    if (!read_file(name, text)) {
        std::fprintf(stderr, "could not read %s\n", name);
        return 2;
    }
    if (!toml::is_utf8(text)) {
        std::fprintf(stderr, "could not read %s: stream did not contain valid UTF-8\n", name);
        return 2;
    }
    auto read = read_config(text);
    if (const auto* error = std::get_if<ReadError>(&read)) {
        const auto shown = error_text(*error);
        std::fwrite(shown.data(), 1, shown.size(), stdout);
        return 1;
    }
    if (roundtrip) return write_text(std::get<Config>(read));
    const auto shown = debug_form(std::get<Config>(read));
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    return 0;
}

}  // namespace
}  // namespace lattiro

int main(int argc, char** argv) {
    return lattiro::run(argc, argv);
}
