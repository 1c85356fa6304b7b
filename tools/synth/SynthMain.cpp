// gq_synth: makes the game's sounds from nothing but arithmetic, so they carry no licence:
//   find.wav   a short two-note bell chime for a found object
//   music.wav  a gentle 20-second loop (C, A minor, F, G twice) that repeats without a seam
//
//   gq_synth --out DIR
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;  // samples per second
constexpr float kPi = 3.14159265f;

float Midi(int note) { return 440.f * std::pow(2.f, (note - 69) / 12.f); }

// Written as 16-bit stereo at the mixer's rate (both channels the same), the format the game
// opens its sound device in: the game then reads a sound as it is, with no conversion (which
// for a mono file goes through a float buffer four times the sound's size).
bool WriteWav(const std::string& path, const std::vector<float>& mono) {
  std::string tmp = path + ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  constexpr uint16_t kChannels = 2;
  uint32_t bytes = static_cast<uint32_t>(mono.size() * 2 * kChannels);
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(kChannels);
  u32(kRate);
  u32(kRate * 2 * kChannels);
  u16(2 * kChannels);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  for (float s : mono) {
    float c = std::max(-1.f, std::min(1.f, s));
    int16_t v = static_cast<int16_t>(std::lround(c * 32000.f));
    for (uint16_t ch = 0; ch < kChannels; ++ch) std::fwrite(&v, 2, 1, f);
  }
  bool ok = std::fclose(f) == 0;
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, path, ec);
  return ok && !ec;
}

// Adds a bell-like tone; `wrap` folds the tail back to the start for seamless loops.
void Bell(std::vector<float>& buf, float start, float freq, float amp, float decay, bool wrap) {
  int n = static_cast<int>(decay * 6 * kRate);
  int s0 = static_cast<int>(start * kRate);
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kRate;
    float env = std::exp(-t / decay) * std::min(1.f, t * 400.f);
    float v = std::sin(2 * kPi * freq * t) + 0.35f * std::sin(2 * kPi * freq * 2.76f * t) * std::exp(-t / (decay * 0.3f)) +
              0.15f * std::sin(2 * kPi * freq * 5.4f * t) * std::exp(-t / (decay * 0.15f));
    size_t at = static_cast<size_t>(s0 + i);
    if (at >= buf.size()) {
      if (!wrap) break;
      at %= buf.size();
    }
    buf[at] += v * env * amp;
  }
}

// Soft pad voice: a few detuned sines with slow swell, for the chords.
void Pad(std::vector<float>& buf, float start, float len, float freq, float amp) {
  int n = static_cast<int>((len + 1.2f) * kRate);
  int s0 = static_cast<int>(start * kRate);
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kRate;
    float env = std::min(1.f, t / 0.6f) * (t < len ? 1.f : std::exp(-(t - len) / 0.35f));
    float v = std::sin(2 * kPi * freq * t) + 0.5f * std::sin(2 * kPi * freq * 1.003f * t + 1.f) +
              0.25f * std::sin(2 * kPi * freq * 2.f * t);
    buf[static_cast<size_t>(s0 + i) % buf.size()] += v * env * amp;
  }
}

std::vector<float> Chime() {
  std::vector<float> buf(static_cast<size_t>(kRate * 0.9f), 0.f);
  Bell(buf, 0.00f, Midi(88), 0.32f, 0.16f, false);  // E6
  Bell(buf, 0.07f, Midi(95), 0.30f, 0.22f, false);  // B6
  Bell(buf, 0.07f, Midi(100), 0.10f, 0.18f, false); // E7 sparkle
  return buf;
}

std::vector<float> Music() {
  const float beat = 60.f / 96.f;        // seconds
  const int bars = 8;
  std::vector<float> buf(static_cast<size_t>(bars * 4 * beat * kRate), 0.f);
  // Chord roots and tones (MIDI), one chord a bar.
  const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  // A pentatonic tune, one entry per eighth note; 0 is a rest.
  const int tune[2][8] = {{76, 0, 79, 76, 74, 0, 72, 74}, {72, 0, 74, 76, 79, 0, 76, 0}};
  for (int bar = 0; bar < bars; ++bar) {
    const int* ch = chords[bar % 4];
    float t0 = bar * 4 * beat;
    for (int k = 0; k < 3; ++k) Pad(buf, t0, 4 * beat - 0.2f, Midi(ch[k]), 0.035f);
    Bell(buf, t0, Midi(ch[0] - 12), 0.16f, 0.5f, true);
    Bell(buf, t0 + 2 * beat, Midi(ch[0] - 12 + 7), 0.12f, 0.45f, true);
    const int* line = tune[(bar / 2) % 2];
    for (int e = 0; e < 8; ++e) {
      if (line[e] == 0) continue;
      int note = line[e] + (bar % 4 == 3 && e >= 6 ? -3 : 0);
      Bell(buf, t0 + e * beat * 0.5f, Midi(note), 0.07f, 0.3f, true);
    }
  }
  float peak = 0;
  for (float s : buf) peak = std::max(peak, std::fabs(s));
  if (peak > 0.8f)
    for (float& s : buf) s *= 0.8f / peak;
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--out") out = argv[i + 1];
  if (out.empty()) {
    std::fprintf(stderr, "usage: gq_synth --out DIR\n");
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (!WriteWav(out + "/find.wav", Chime()) || !WriteWav(out + "/music.wav", Music())) {
    std::fprintf(stderr, "gq_synth: cannot write the sounds into %s\n", out.c_str());
    return 1;
  }
  return 0;
}
