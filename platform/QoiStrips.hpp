#pragma once
// QOI pictures (qoiformat.org) whose rows come in strips that decode on their own, so that
// several workers can decode one large picture side by side (the backdrops are 8 MB each, and
// decoded whole they were the longest decode of a load).
//
// The stream stays a plain QOI picture that any QOI reader decodes whole: at the first pixel
// of each strip the encoder ends a run, writes the pixel as a full RGBA chunk and refers to no
// colour seen before the strip. So the strip decodes the same from a fresh start as it does
// after the rows above it. After the end marker, where QOI readers stop, a trailer names where
// each strip's chunks begin:
//
//     start of each strip (u32) ... | rows per strip (u32) | strips (u32) | "qstr"
//
// with every number big-endian, as in the QOI header. The reader here checks the trailer
// against the picture before it trusts it, and decodes a strip only when its chunks end exactly
// where the next strip's begin. A file that fails either check decodes whole.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gq::qoi {

// `rgba` (w x h pixels, four bytes each, in that order) as a QOI file. With `rowsPerStrip` > 0
// and the picture taller than that, in strips of that many rows with the trailer.
std::vector<std::uint8_t> Encode(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t rowsPerStrip = 0);

// The rows per strip the game's pictures are stored with: a strip of about a quarter of a
// million pixels (1 MB decoded, about 2 ms here), and none for pictures under twice that.
std::uint32_t RowsPerStripFor(std::uint32_t width, std::uint32_t height);

struct Strips {
    std::uint32_t width = 0, height = 0;  // pixels, as the header gives them
    std::uint32_t rowsPerStrip = 0;       // the last strip has those left
    std::vector<std::size_t> starts;      // byte offset of each strip's first chunk
    std::size_t chunksEnd = 0;            // where the last strip's chunks end (the end marker)
    std::size_t Count() const { return starts.size(); }
};

// The strips of the QOI file in `data`; none (Count() 0) when it has no trailer, or one that
// does not fit its picture.
Strips FindStrips(const std::uint8_t* data, std::size_t size);

// Decodes strip `i` of `data` into its rows of `pixels` (`pitch` bytes a row), each pixel's
// red, green, blue and alpha at the byte offsets `order` gives. False when its chunks are not
// exactly the strip's pixels (the rows it wrote are then not to be used).
bool DecodeStrip(const std::uint8_t* data, const Strips& strips, std::size_t i, std::uint8_t* pixels,
                 std::size_t pitch, const int order[4]);

}  // namespace gq::qoi
