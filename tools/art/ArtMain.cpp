// gq_art: draws the game's item pictures, props and interface art from the vector emoji set and
// the fonts, at build time.
//
//   gq_art items  --content DIR --icons ICONS.json --fonts DIR --out ASSETS
//   gq_art props  --content DIR --icons ICONS.json --out ASSETS
//   gq_art ui     --content DIR --icons ICONS.json --fonts DIR --out ASSETS
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "common/ArtStyle.hpp"
#include "common/Catalogue.hpp"
#include "common/IconSet.hpp"
#include "common/Image.hpp"
#include "common/TextArt.hpp"

namespace gq {
namespace {

// Values stay as typed on the command line. Only fonts may be empty once ParseArgs accepts them,
// because props draws no text.
struct Args {
  std::string mode, content, icons, fonts, out;
};

// Count of problems reported through Fail. Drawing carries on after each one, so a single run
// lists them all, and main turns a non-zero count into exit code 1.
int failures = 0;

void Fail(const std::string& what) {
  std::fprintf(stderr, "gq_art: %s\n", what.c_str());
  ++failures;
}

// The texture argument is a path below the output folder without its extension:
// "Textures/ui/toast" becomes OUT/Textures/ui/toast.png. A failed write is counted and the run
// goes on.
void Save(const Args& a, const std::string& texture, const Image& img) {
  std::string err;
  if (!SavePng(a.out + "/" + texture + ".png", img, &err)) Fail(err);
}

// A false return has already been reported and counted, so callers just skip the picture and must
// not call Fail again.
bool Icon(const IconSet& set, const std::string& name, int size, Image& out) {
  std::string err;
  if (!set.Render(name, size, out, &err)) {
    Fail(err);
    return false;
  }
  return true;
}

// The icon cut to its visible pixels with a small margin, so a sprite's size is what one sees.
Image Trim(const Image& img, int margin) {
  int x0, y0, x1, y1;
  // An icon with no pixels above the alpha threshold has no bounds to cut to, so it comes back
  // whole.
  if (!AlphaBounds(img, 0.02f, x0, y0, x1, y1)) return img;
  x0 = std::max(0, x0 - margin);
  y0 = std::max(0, y0 - margin);
  // x1 and y1 are exclusive ends, which is why they clamp to the width and height themselves.
  // Bounds 10 to 50 with margin 3 become 7 to 53, a picture 46 pixels wide.
  x1 = std::min(img.w, x1 + margin);
  y1 = std::min(img.h, y1 + margin);
  Image out = Image::Make(x1 - x0, y1 - y0);
  // Copies one row at a time. The end pointer is the pixel after the last one wanted, so all
  // channels of each pixel are included.
  for (int y = y0; y < y1; ++y) std::copy(img.At(x0, y), img.At(x1, y), out.At(0, y - y0));
  return out;
}

// Every text style starts here with a soft dark shadow whose offset grows with the size: 60 gives
// 4 pixels by integer division, and small sizes stay at 2. Callers that need a different shadow
// overwrite the fields afterwards.
TextStyle Style(const Args& a, const std::string& font, int size, Rgba fill, Rgba outline, int outlineWidth) {
  TextStyle s;
  s.font = a.fonts + "/" + font;
  s.size = size;
  s.fill = fill;
  s.outline = outline;
  s.outlineWidth = outlineWidth;
  s.shadow = {0, 0, 0, 0.35f};
  s.shadowOffset = std::max(2, size / 14);
  return s;
}

// After a failure the image is still returned and callers still draw it, so the counted failure is
// what tells the build that a label is wrong.
Image Text(const Args& a, const std::string& text, const TextStyle& style, int maxWidth) {
  Image img;
  std::string err;
  if (!RenderTextFit(text, style, maxWidth, img, &err)) Fail(err);
  return img;
}

void DrawCentered(Image& dst, const Image& src, float cx, float cy, float scale = 1.f) {
  DrawImage(dst, src, cx, cy, scale, scale, 0);
}

// Renders the icon at twice the wanted size and draws it at half scale, which smooths its edges.
// The pixel size is cut to a whole number: 95.2 asks for 190 pixels and shows 95. When the icon is
// missing, dst is left as it was and the caller still saves it.
void DrawIconFit(Image& dst, const IconSet& set, const std::string& name, float cx, float cy, float size) {
  Image icon;
  if (Icon(set, name, static_cast<int>(size * 2), icon)) DrawCentered(dst, icon, cx, cy, 0.5f);
}

// ---- items ---------------------------------------------------------------------------------

void MakeItems(const Args& a, const Content& content, const IconSet& set) {
  for (const auto& [id, item] : content.items) {
    Image big;
    // Skips the whole item, name label included, so one missing icon is reported once rather than
    // again by the second render below.
    if (!Icon(set, item.icon, ArtStyle::kItemRender, big)) continue;
    Save(a, "Textures/items/item_" + std::to_string(id), Trim(big, 3));

    // Item bar icon: the object with a white rim so it reads on any bar colour.
    Image icon;
    if (Icon(set, item.icon, 200, icon)) {
      // A 200 pixel icon centred on 224 leaves 12 pixels free on each side, room for the 7 pixel
      // white rim that WithOutline adds. Enlarging the icon or the rim means enlarging this canvas
      // too.
      Image framed = Image::Make(224, 224);
      DrawCentered(framed, icon, 112, 112);
      Save(a, "Textures/hidden_item_icon/hidden_item_icon_" + std::to_string(id), WithOutline(framed, 7, {1, 1, 1, 1}));
    }

    // Name label: the name set on a cream pill with a violet rim.
    Image text = Text(a, item.name, [&] {
      TextStyle s = Style(a, ArtStyle::kTextFont, 60, ParseColor("#4a2a6e"), {0, 0, 0, 0}, 0);
      // A light shadow replaces the dark default, because the letters are dark on a cream pill.
      s.shadow = {1, 1, 1, 0.8f};
      s.shadowOffset = 3;
      return s;
    }(), 560);
    // The pill grows with the name but never gets narrower than 220. Text 300 wide gives a pill of
    // 390 on a panel of 406; text 100 wide would give 190 and is raised to 220.
    int w = std::max(220, text.w + 90), h = 124;
    Image panel = Image::Make(w + 16, h + 16);
    FillRoundRect(panel, 8, 14, w, h - 4, h * 0.5f, {0, 0, 0, 0.25f});
    FillRoundRectGradient(panel, 8, 8, w, h - 6, h * 0.5f, ParseColor("#fffaf0"), ParseColor("#ffe7a8"));
    StrokeRoundRect(panel, 8, 8, w, h - 6, h * 0.5f, 6, ParseColor("#7b4bb7"));
    // Centred on the pill, not on the panel: the pill covers y 8 to 126, so the text sits at 67,
    // while the panel's middle is 70 because of the shadow below.
    DrawCentered(panel, text, (w + 16) * 0.5f, 8 + (h - 6) * 0.5f);
    Save(a, "Textures/name_panel/name_panel_" + std::to_string(id), panel);
  }
}

// ---- props -----------------------------------------------------------------------------------

void CollectIcons(const nlohmann::json& j, const std::string& key, std::set<std::string>& out) {
  // Walks the whole recipe, so icons are found at whatever depth they stand. Keys must match
  // exactly, so a search for "icon" does not pick up "bigIcon". The plural key, such as "icons",
  // is read as a list of names, and entries in it that are not strings are passed over.
  if (j.is_object()) {
    for (auto& [k, v] : j.items()) {
      if (k == key && v.is_string()) out.insert(v.get<std::string>());
      else if (k == key + "s" && v.is_array()) {
        for (auto& e : v)
          if (e.is_string()) out.insert(e.get<std::string>());
      } else CollectIcons(v, key, out);
    }
  } else if (j.is_array()) {
    for (auto& e : j) CollectIcons(e, key, out);
  }
}

void MakeProps(const Args& a, const Content& content, const IconSet& set) {
  // Names from all themes are gathered before anything is drawn, so an icon used by several themes
  // is rendered once. A name found in both sets is drawn twice, at different sizes and into
  // different folders.
  std::set<std::string> small, large;
  for (const ThemeInfo& t : content.themes) {
    std::ifstream in(a.content + "/" + t.recipe);
    // With exceptions turned off a bad recipe yields a discarded value. A file that cannot be
    // opened ends there as well, since empty input is not valid JSON. The other themes are still
    // processed.
    nlohmann::json r = nlohmann::json::parse(in, nullptr, false);
    if (r.is_discarded()) {
      Fail("cannot read " + t.recipe);
      continue;
    }
    CollectIcons(r, "icon", small);
    CollectIcons(r, "bigIcon", large);
  }
  for (const std::string& name : small) {
    Image img;
    if (Icon(set, name, ArtStyle::kPropRender, img)) Save(a, "Textures/props/" + name, Trim(img, 3));
  }
  for (const std::string& name : large) {
    Image img;
    if (Icon(set, name, ArtStyle::kSceneryRender, img)) Save(a, "Textures/scenery/" + name, Trim(img, 4));
  }
}

// ---- interface -----------------------------------------------------------------------------

Image RoundButton(const IconSet& set, const std::string& icon, int size) {
  // The 6 pixels kept free around the disc leave room for the shadow, which lies 5 lower. At size
  // 170 the radius is 79 and the shadow ends at y 169.
  float r = size * 0.5f - 6;
  // Gold disc with the violet face drawn over it leaves a gold ring.
  Image face = Image::Make(size, size);
  FillEllipse(face, size * 0.5f, size * 0.5f + 5, r, r, {0, 0, 0, 0.3f});
  FillEllipse(face, size * 0.5f, size * 0.5f, r, r, ParseColor("#ffd45c"));
  // The face is 8 smaller in radius and sits 2 higher than the gold disc, so the ring is 6 pixels
  // thick at the top and 10 at the bottom, which makes the button look raised.
  FillCircleGradient(face, size * 0.5f, size * 0.5f - 2, r - 8, ParseColor("#a778e8"), ParseColor("#512d8e"));
  FillEllipse(face, size * 0.5f, size * 0.36f, r * 0.6f, r * 0.3f, {1, 1, 1, 0.12f});
  DrawIconFit(face, set, icon, size * 0.5f, size * 0.5f, size * 0.56f);
  return face;
}

// Painted from back to front: shadow, rim, face, gloss, label. At height 180 the rim covers y 4 to
// 170 and the face 11 to 163, so 7 pixels of rim show above and below and 8 at the ends. The label
// is 75 pixels in size and limited to the width less 80.
Image PillButton(const Args& a, const std::string& label, int w, int h, const std::string& top, const std::string& bottom,
                 const std::string& rim) {
  Image img = Image::Make(w, h);
  FillRoundRect(img, 4, 12, w - 8, h - 14, (h - 14) * 0.5f, {0, 0, 0, 0.3f});
  FillRoundRect(img, 4, 4, w - 8, h - 14, (h - 14) * 0.5f, ParseColor(rim));
  FillRoundRectGradient(img, 12, 11, w - 24, h - 28, (h - 28) * 0.5f, ParseColor(top), ParseColor(bottom));
  FillRoundRect(img, 30, 16, w - 60, (h - 28) * 0.35f, (h - 28) * 0.17f, {1, 1, 1, 0.22f});
  Image text = Text(a, label, Style(a, ArtStyle::kTextFont, static_cast<int>(h * 0.42f), {1, 1, 1, 1},
                                    ParseColor("#00000060"), 3), w - 80);
  DrawCentered(img, text, w * 0.5f, (h - 10) * 0.5f);
  return img;
}

// Each layer is inset from the one before, and the corner radii shrink with it (56, 44, 32) so the
// curves stay roughly parallel. The gold shows as an even 14 pixel frame, and the thin inner line
// runs 16 pixels inside the cream face. The shadow ends 2 pixels above the bottom edge.
Image Panel(int w, int h) {
  Image img = Image::Make(w, h);
  FillRoundRect(img, 6, 16, w - 12, h - 18, 56, {0, 0, 0, 0.35f});
  FillRoundRect(img, 6, 6, w - 12, h - 18, 56, ParseColor("#ffd45c"));
  FillRoundRectGradient(img, 20, 20, w - 40, h - 46, 44, ParseColor("#fffaf0"), ParseColor("#f6e4ff"));
  StrokeRoundRect(img, 36, 36, w - 72, h - 78, 32, 3, ParseColor("#c9a5f0"));
  return img;
}

// The height is fixed at 150 and only the width varies. The label is limited to the width less 60,
// which keeps it inside the gold line.
Image Header(const Args& a, const std::string& label, int w) {
  Image img = Image::Make(w, 150);
  FillRoundRect(img, 0, 14, w, 122, 40, {0, 0, 0, 0.3f});
  FillRoundRectGradient(img, 0, 6, w, 120, 40, ParseColor("#a16ee6"), ParseColor("#5b33a0"));
  StrokeRoundRect(img, 3, 9, w - 6, 114, 38, 6, ParseColor("#ffd45c"));
  Image text = Text(a, label, Style(a, ArtStyle::kTitleFont, 78, ParseColor("#fff3c4"), ParseColor("#3a1d66"), 4), w - 60);
  DrawCentered(img, text, w * 0.5f, 62);
  return img;
}

Image Switch(bool on) {
  Image img = Image::Make(220, 116);
  FillRoundRect(img, 4, 12, 212, 98, 49, {0, 0, 0, 0.25f});
  FillRoundRectGradient(img, 4, 6, 212, 98, 49, ParseColor(on ? "#7ee07a" : "#c9c2d6"), ParseColor(on ? "#2e9e45" : "#8c839c"));
  StrokeRoundRect(img, 4, 6, 212, 98, 49, 5, ParseColor(on ? "#1f6e30" : "#6b6280"));
  // The knob centres lie 52 pixels either side of the track's middle at 110. With radius 40 that
  // leaves 14 pixels to the track's end in both states. Both pictures have the same size and
  // track, so one can replace the other in place.
  float kx = on ? 162 : 58;
  FillEllipse(img, kx, 60, 40, 40, {0, 0, 0, 0.25f});
  FillCircleGradient(img, kx, 55, 40, ParseColor("#ffffff"), ParseColor("#e4defc"));
  return img;
}

// Where the player stands: the level pill and finished mark of the menu cards, the line that
// answers a press on a locked card, the play scene's level pill and the theme-complete ribbon.
void MakeProgressUi(const Args& a, const IconSet& set) {
  // A smaller relative of PillButton with a 4 pixel rim and no label or gloss. The rim colour
  // fills the whole pill before the face goes on, so a face colour with alpha lets the rim colour
  // through.
  auto pill = [](int w, int h, const char* top, const char* bottom, const char* rim) {
    Image img = Image::Make(w, h);
    FillRoundRect(img, 2, 6, w - 4, h - 8, (h - 8) * 0.5f, {0, 0, 0, 0.3f});
    FillRoundRect(img, 2, 2, w - 4, h - 8, (h - 8) * 0.5f, ParseColor(rim));
    FillRoundRectGradient(img, 6, 6, w - 12, h - 16, (h - 16) * 0.5f, ParseColor(top), ParseColor(bottom));
    return img;
  };
  Save(a, "Textures/ui/progress_pill", pill(232, 68, "#7a4ad8e8", "#4b2590e8", "#ffd45c"));
  Save(a, "Textures/ui/level_pill", pill(420, 96, "#7a4ad8e0", "#4b2590e0", "#ffd45c"));
  Save(a, "Textures/ui/toast", pill(700, 112, "#3a1d66f0", "#24104af0", "#ffd45c"));
  {
    Image mark;
    // Unlike the panels, this picture is not saved at all when its icon is missing, since a white
    // disc alone would say nothing.
    if (Icon(set, "check-mark-button", 88, mark)) {
      Image badge = Image::Make(104, 104);
      FillEllipse(badge, 52, 55, 48, 48, {0, 0, 0, 0.3f});
      FillEllipse(badge, 52, 52, 48, 48, ParseColor("#ffffff"));
      DrawCentered(badge, mark, 52, 52, 0.9f);
      Save(a, "Textures/ui/done_badge", badge);
    }
  }
  {
    Image ribbon = Image::Make(560, 100);
    // The tails come first so that the band, which covers x 40 to 520, hides their inner ends at
    // 60 and 500. The fifth point of each polygon cuts the notch in the outer end. The tails reach
    // y 92 and the band 84, so they seem to hang behind it.
    FillPolygon(ribbon, {{0, 22}, {60, 22}, {60, 92}, {0, 92}, {22, 57}}, ParseColor("#c9861a"));
    FillPolygon(ribbon, {{560, 22}, {500, 22}, {500, 92}, {560, 92}, {538, 57}}, ParseColor("#c9861a"));
    FillRoundRectGradient(ribbon, 40, 8, 480, 76, 14, ParseColor("#ffe98a"), ParseColor("#f5b82e"));
    StrokeRoundRect(ribbon, 44, 12, 472, 68, 12, 3, ParseColor("#fff8d8"));
    Image text = Text(a, "Theme complete!", Style(a, ArtStyle::kTitleFont, 54, ParseColor("#7a3e00"), {1, 1, 1, 0.6f}, 2), 440);
    DrawCentered(ribbon, text, 280, 44);
    Save(a, "Textures/ui/theme_done", ribbon);
  }
}

// The blocks do not depend on each other, and each saves its own files. A picture whose icon is
// missing is still written without it, so a file being there does not prove it is complete; the
// exit code does.
void MakeUi(const Args& a, const Content& content, const IconSet& set) {
  // Find numbers shown beside the name label: a gold coin with the digit.
  for (int n = 1; n <= 5; ++n) {
    Image img = Image::Make(120, 120);
    FillEllipse(img, 60, 64, 54, 54, {0, 0, 0, 0.3f});
    FillEllipse(img, 60, 60, 54, 54, ParseColor("#c9861a"));
    FillCircleGradient(img, 60, 58, 46, ParseColor("#fff1a6"), ParseColor("#f5b82e"));
    Image digit = Text(a, std::to_string(n), Style(a, ArtStyle::kTextFont, 76, ParseColor("#7a3e00"), {1, 1, 1, 0.7f}, 3), 100);
    DrawCentered(img, digit, 60, 58);
    Save(a, "Textures/button/" + std::to_string(n) + "_text", img);
  }
  Save(a, "Textures/button/start_btn", PillButton(a, "Start", 520, 180, "#7ee07a", "#249c3e", "#ffd45c"));
  Save(a, "Textures/button/switch_on", Switch(true));
  Save(a, "Textures/button/switch_off", Switch(false));

  Save(a, "Textures/ui/play_btn", PillButton(a, "Play", 520, 180, "#ffb55c", "#e0641f", "#ffd45c"));
  // Forty pixels wider than the Start and Play buttons, which raises the label's limit from 440 to
  // 480 pixels.
  Save(a, "Textures/ui/continue_btn", PillButton(a, "Continue", 560, 180, "#7ee07a", "#249c3e", "#ffd45c"));
  Save(a, "Textures/ui/watch_btn", PillButton(a, "Watch ad", 560, 180, "#6fd3ff", "#2770d8", "#ffd45c"));
  Save(a, "Textures/ui/home_btn", RoundButton(set, "house", 170));
  Save(a, "Textures/ui/settings_btn", RoundButton(set, "gear", 170));
  Save(a, "Textures/ui/hint_btn", RoundButton(set, "magnifying-glass-tilted-left", 170));
  {
    Image close = Image::Make(120, 120);
    FillEllipse(close, 60, 64, 54, 54, {0, 0, 0, 0.3f});
    FillEllipse(close, 60, 60, 54, 54, ParseColor("#ffffff"));
    FillCircleGradient(close, 60, 58, 46, ParseColor("#ff7a7a"), ParseColor("#d12f3f"));
    // The cross is a letter from the text font, not an icon, so it depends on the fonts folder.
    Image x = Text(a, "X", Style(a, ArtStyle::kTextFont, 64, {1, 1, 1, 1}, {0, 0, 0, 0}, 0), 90);
    DrawCentered(close, x, 60, 58);
    Save(a, "Textures/ui/close_btn", close);
  }
  {
    Image badge = Image::Make(84, 84);
    FillEllipse(badge, 42, 44, 38, 38, {0, 0, 0, 0.3f});
    FillEllipse(badge, 42, 42, 38, 38, ParseColor("#ffffff"));
    FillCircleGradient(badge, 42, 41, 32, ParseColor("#ff8a5c"), ParseColor("#e03a2f"));
    // Saved blank: no number is drawn on this disc, unlike the coins above.
    Save(a, "Textures/ui/hint_count", badge);
  }
  {
    // The item bar across the bottom 600 pixels of the screen, and the card behind each entry.
    Image bar = Image::Make(1080, 600);
    // Drawn 660 high on a 600 high canvas so the rounded bottom corners fall outside and the bar
    // ends in a straight edge. The radius of 60 makes those corners begin exactly at y 600. The
    // face starts 12 lower, which leaves a gold strip along the top.
    FillRoundRect(bar, 0, 0, 1080, 660, 60, ParseColor("#ffd45c"));
    FillRoundRectGradient(bar, 0, 12, 1080, 660, 54, ParseColor("#6e3fb4"), ParseColor("#2f1660"));
    for (int i = 0; i < 40; ++i) {
      // Multiples wrapped by fmod scatter the dots without a random generator, so every build
      // draws the same picture. Dot 7 lands at x 1213.1 - 1080 = 133.1 and y 40 + 159.7 = 199.7.
      float x = std::fmod(i * 173.3f, 1080.f), y = 40 + std::fmod(i * 97.1f, 520.f);
      FillEllipse(bar, x, y, 2.5f, 2.5f, {1, 1, 1, 0.25f});
    }
    Save(a, "Textures/ui/item_bar", bar);
    Image slot = Image::Make(196, 250);
    FillRoundRect(slot, 4, 10, 188, 236, 34, {0, 0, 0, 0.3f});
    FillRoundRectGradient(slot, 4, 4, 188, 236, 34, ParseColor("#fffaf0"), ParseColor("#eadcff"));
    StrokeRoundRect(slot, 4, 4, 188, 236, 34, 5, ParseColor("#ffd45c"));
    Save(a, "Textures/ui/item_slot", slot);
  }
  {
    Image intro = Panel(920, 1180);
    DrawIconFit(intro, set, "sparkles", 120, 120, 110);
    DrawIconFit(intro, set, "sparkles", 800, 120, 110);
    DrawIconFit(intro, set, "magnifying-glass-tilted-right", 460, 250, 200);
    Save(a, "Textures/ui/intro_panel", intro);

    Image done = Panel(920, 1000);
    DrawIconFit(done, set, "trophy", 460, 330, 260);
    DrawIconFit(done, set, "glowing-star", 200, 290, 140);
    DrawIconFit(done, set, "glowing-star", 720, 290, 140);
    DrawIconFit(done, set, "party-popper", 140, 820, 120);
    DrawIconFit(done, set, "confetti-ball", 780, 820, 120);
    Image head = Header(a, "Well done!", 620);
    // The header goes on after the panel so that it covers the top of the frame. Being 620 wide
    // and centred at 460, it spans x 150 to 770.
    DrawCentered(done, head, 460, 100);
    Save(a, "Textures/ui/level_panel", Pad(done, 0));

    Image free = Panel(920, 960);
    DrawIconFit(free, set, "magnifying-glass-tilted-left", 460, 400, 280);
    // Drawn after the magnifying glass so the sparkles lie over its upper right corner.
    DrawIconFit(free, set, "sparkles", 640, 280, 110);
    Image fh = Header(a, "Free hint", 620);
    DrawCentered(free, fh, 460, 100);
    Save(a, "Textures/ui/free_hint_panel", free);

    Image settings = Panel(920, 820);
    Image sh = Header(a, "Settings", 620);
    DrawCentered(settings, sh, 460, 100);
    TextStyle label = Style(a, ArtStyle::kTextFont, 64, ParseColor("#4a2a6e"), {0, 0, 0, 0}, 0);
    label.shadow = {1, 1, 1, 0.8f};
    DrawIconFit(settings, set, "musical-notes", 170, 300, 110);
    DrawIconFit(settings, set, "speaker-high-volume", 170, 520, 110);
    Image music = Text(a, "Music", label, 360), sound = Text(a, "Sound", label, 360);
    // DrawImage places a picture by its centre, so half the width is added to line up the left
    // edges of both words at x 250. A word 200 wide is centred at 350. The y values match the
    // icons of the same row.
    DrawImage(settings, music, 250 + music.w * 0.5f, 300, 1, 1, 0);
    DrawImage(settings, sound, 250 + sound.w * 0.5f, 520, 1, 1, 0);
    Save(a, "Textures/ui/settings_panel", settings);
  }
  {
    // One even colour throughout, so a small picture can be stretched over any area without
    // visible loss.
    Image mask = Image::Make(64, 64, {0.05f, 0.02f, 0.1f, 0.7f});
    Save(a, "Textures/ui/ad_mask", mask);
  }
  {
    // Menu backdrop: a violet night with soft glows and twinkles.
    Image bg = Image::Make(1080, 1920);
    FillVerticalGradient(bg, {{0.f, ParseColor("#2a1258")}, {0.55f, ParseColor("#5a2f9a")}, {1.f, ParseColor("#f09ac0")}});
    for (int i = 0; i < 9; ++i) {
      float x = std::fmod(i * 397.f + 120, 1080.f), y = 200 + std::fmod(i * 613.f, 1600.f);
      // The outer colour has zero alpha, so each glow fades out instead of ending in a visible
      // circle.
      FillCircleGradient(bg, x, y, 260, {1, 0.85f, 1, 0.10f}, {1, 1, 1, 0});
    }
    for (int i = 0; i < 160; ++i) {
      float x = std::fmod(i * 211.7f + 13, 1080.f), y = std::fmod(i * 131.9f + 7, 1920.f);
      // Radius and opacity cycle with different steps so neighbouring twinkles differ. The radius
      // stays between 1.5 and 4.5 and the alpha between 0.35 and 0.85; number 10 gets 2.2 and
      // 0.65.
      float r = 1.5f + std::fmod(i * 0.37f, 3.f);
      FillEllipse(bg, x, y, r, r, {1, 1, 0.9f, 0.35f + std::fmod(i * 0.13f, 0.5f)});
    }
    Save(a, "Textures/ui/menu_bg", bg);
    TextStyle logoStyle = Style(a, ArtStyle::kTitleFont, 170, ParseColor("#ffe07a"), ParseColor("#4b1f8c"), 10);
    logoStyle.shadowOffset = 12;
    Image logoText = Text(a, "GlimmerQuest", logoStyle, 980);
    Image logo = Image::Make(1000, 300);
    DrawIconFit(logo, set, "sparkles", 90, 70, 120);
    DrawIconFit(logo, set, "magnifying-glass-tilted-left", 900, 200, 140);
    // The name goes on last so its letters lie over the two icons where they meet.
    DrawCentered(logo, logoText, 500, 150);
    Save(a, "Textures/ui/logo", logo);
  }
  // Theme names for the menu cards.
  for (const ThemeInfo& t : content.themes) {
    TextStyle s = Style(a, ArtStyle::kTitleFont, 72, {1, 1, 1, 1}, ParseColor("#4b1f8c"), 6);
    // The text image is saved without a canvas around it, so its size changes with the name. The
    // file is named by the theme's index, so two themes with the same index would overwrite each
    // other.
    Save(a, "Textures/menu/menu_title_" + std::to_string(t.index), Text(a, t.menuName, s, 440));
  }
  MakeProgressUi(a, set);
  {
    Image card = Image::Make(ArtStyle::kCardW, ArtStyle::kCardH);
    int w = ArtStyle::kCardW, h = ArtStyle::kCardH;
    FillRoundRect(card, 6, 16, w - 12, h - 20, 40, {0, 0, 0, 0.35f});
    FillRoundRect(card, 6, 6, w - 12, h - 20, 40, ParseColor("#b9a6d6"));
    // Inset by 12 from the rim on all four sides. All measures follow the shared card size, but
    // the margins and radii are fixed pixels, so look at them again if that size changes.
    FillRoundRectGradient(card, 18, 18, w - 36, h - 44, 30, ParseColor("#8a76aa"), ParseColor("#4d3d6b"));
    DrawIconFit(card, set, "hourglass-not-done", w * 0.5f, h * 0.36f, 120);
    TextStyle s = Style(a, ArtStyle::kTitleFont, 64, ParseColor("#fff3c4"), ParseColor("#2d2046"), 5);
    Image text = Text(a, "Coming soon", s, w - 60);
    DrawCentered(card, text, w * 0.5f, h * 0.72f);
    Save(a, "Textures/menu/coming_soon_btn", card);
  }
}

// Reads the mode, then flags and values in pairs; a repeated flag keeps its last value. An unknown
// flag is refused here, but an unknown mode is only noticed in main, after the data has loaded.
bool ParseArgs(int argc, char** argv, Args& a) {
  if (argc < 2) return false;
  a.mode = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--content") a.content = v;
    else if (k == "--icons") a.icons = v;
    else if (k == "--fonts") a.fonts = v;
    else if (k == "--out") a.out = v;
    else return false;
  }
  return !a.content.empty() && !a.icons.empty() && !a.out.empty();
}

}  // namespace
}  // namespace gq

// Exit code 2 means a wrong command line, 1 means the data could not be loaded or some picture
// failed, and 0 means nothing was reported. The fonts library is started before any drawing
// because text rendering needs it.
int main(int argc, char** argv) {
  gq::Args a;
  if (!gq::ParseArgs(argc, argv, a)) {
    std::fprintf(stderr, "usage: gq_art items|props|ui --content DIR --icons ICONS.json [--fonts DIR] --out ASSETS\n");
    return 2;
  }
  TTF_Init();
  gq::Content content;
  gq::IconSet set;
  std::string err;
  // The second load is skipped if the first fails, so the message printed belongs to the load that
  // failed.
  if (!gq::LoadContent(a.content, content, &err) || !set.Load(a.icons, &err)) {
    std::fprintf(stderr, "gq_art: %s\n", err.c_str());
    return 1;
  }
  if (a.mode == "items") gq::MakeItems(a, content, set);
  else if (a.mode == "props") gq::MakeProps(a, content, set);
  else if (a.mode == "ui") gq::MakeUi(a, content, set);
  else {
    std::fprintf(stderr, "gq_art: unknown mode %s\n", a.mode.c_str());
    return 2;
  }
  TTF_Quit();
  return gq::failures == 0 ? 0 : 1;
}
