#include "app/config_write.hpp"

#include <string_view>

#include "toml/write.hpp"

namespace lattiro {

namespace {

using toml::Document;

// Walks the record in declaration order; the first text that is not UTF-8 is remembered.
class Writer {
  public:
    void text(Document::TableId table, std::string_view key, const std::string& value) {
        check(value);
        doc.add_line(table, key, toml::format_string(value));
    }

    void texts(Document::TableId table, std::string_view key, const std::vector<std::string>& values) {
        for (const auto& value : values)
            check(value);
        doc.add_line(table, key, toml::format_string_list(values));
    }

    void integer(Document::TableId table, std::string_view key, std::int64_t value) {
        doc.add_line(table, key, toml::format_integer(value));
    }

    void real(Document::TableId table, std::string_view key, float value) {
        doc.add_line(table, key, toml::format_float(value));
    }

    void flag(Document::TableId table, std::string_view key, bool value) {
        doc.add_line(table, key, toml::format_bool(value));
    }

    void grid(Document::TableId table, const GridSpec& grid) {
        integer(table, "cols", grid.cols);
        integer(table, "rows", grid.rows);
    }

    void check(const std::string& value) {
        if (error.empty() && !toml::is_utf8(value)) {
            error = "text is not valid UTF-8";
        }
    }

    Document doc;
    std::string error;
};

}  // namespace

std::variant<std::string, WriteError> config_to_toml(const Config& config) {
    Writer w;
    const auto root = Document::root;

    const auto grid = w.doc.add_table(root, "grid");
    w.grid(grid, config.grid);

    const auto monitor_grid = w.doc.add_table(root, "monitor_grid");
    for (const auto& [name, spec] : config.monitor_grid) {
        w.check(name);
        w.grid(w.doc.add_table(monitor_grid, name), spec);
    }

    const auto zones = w.doc.add_table(root, "zones");
    w.text(zones, "name", config.zones.name);
    if (config.zones.zones.empty()) {
        w.doc.add_line(zones, "zones", "[]");
    }
    w.integer(zones, "gap", config.zones.gap);
    w.integer(zones, "margin", config.zones.margin);
    for (const auto& zone : config.zones.zones) {
        const auto element = w.doc.add_table(zones, "zones", true);
        w.real(element, "x", zone.x);
        w.real(element, "y", zone.y);
        w.real(element, "w", zone.w);
        w.real(element, "h", zone.h);
    }

    const auto bands = w.doc.add_table(root, "bands");
    w.integer(bands, "margin", config.bands.margin);
    w.integer(bands, "gap", config.bands.gap);
    w.real(bands, "left", config.bands.left);
    w.real(bands, "center", config.bands.center);
    w.real(bands, "right", config.bands.right);
    w.integer(bands, "two_column_max_width", config.bands.two_column_max_width);

    const auto bindings = w.doc.add_table(root, "bindings");
    const auto& b = config.bindings;
    w.texts(bindings, "resize", b.resize);
    w.texts(bindings, "move_", b.move_);
    w.texts(bindings, "alt_layout", b.alt_layout);
    for (const ChordBinding& chord : chord_bindings)
        w.text(bindings, chord.key, b.*chord.member);

    const auto overlay = w.doc.add_table(root, "overlay");
    w.real(overlay, "opacity", config.overlay.opacity);
    w.text(overlay, "line", config.overlay.line);
    w.text(overlay, "fill", config.overlay.fill);
    w.text(overlay, "anchor", config.overlay.anchor);
    w.flag(overlay, "show_readout", config.overlay.show_readout);

    const auto behaviour = w.doc.add_table(root, "behaviour");
    const auto& h = config.behaviour;
    w.flag(behaviour, "start_with_windows", h.start_with_windows);
    w.flag(behaviour, "flash_on_swap", h.flash_on_swap);
    w.integer(behaviour, "flash_ms", h.flash_ms);
    w.flag(behaviour, "cursor_follows_swap", h.cursor_follows_swap);
    w.flag(behaviour, "focus_follows_swap", h.focus_follows_swap);

    w.texts(root, "ignore", config.ignore);

    if (!w.error.empty()) return WriteError{w.error};
    return w.doc.print();
}

}  // namespace lattiro
