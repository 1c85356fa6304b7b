#pragma once
// The themes' short names, as their menu cards show them (content/themes.json, "menuName"):
// what the menu and the panels call a theme in a line of text. The intro panel's longer titles
// are the catalogue's menuTitle.
#include <string>
#include <vector>

namespace gq {

inline const std::vector<std::string>& ThemeNames() {
    static const std::vector<std::string> names{"Grass Village", "Oceana",        "Exblaze",       "Edgartown",
                                                "Cosmical Gala", "Birthday Party", "Holiday Market"};
    return names;
}

// The name of `theme`, or "" for an index that names no theme.
inline std::string ThemeName(int theme) {
    return theme >= 0 && theme < int(ThemeNames().size()) ? ThemeNames()[std::size_t(theme)] : std::string();
}

}  // namespace gq
