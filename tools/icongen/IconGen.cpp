// Draws the application icon (a chip on a programmer board) and writes chipwright.ico and PNGs.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// A pixel before it is turned into bytes: r, g and b run from 0 to 255 and are not multiplied by
// the coverage, while a runs from 0 to 1.
struct Rgba
{
    double r, g, b, a;
};

struct Colour
{
    uint8_t r, g, b;
};

// The picture in unit coordinates: y grows downwards, (0, 0) is the top left corner.
bool InRoundRect(double x, double y, double x0, double y0, double x1, double y1, double rad)
{
    if (x < x0 || x > x1 || y < y0 || y > y1)
        return false;
    // Moves the point to the nearest place in the rectangle shrunk by rad on each side, then
    // measures the distance to it. For the outer board, (0.03, 0.03) moves to (0.2, 0.2); the
    // squared distance 0.0578 exceeds 0.18 * 0.18 = 0.0324, so the corner is cut. The rectangle
    // must be at least 2 * rad wide and high.
    double cx = x < x0 + rad ? x0 + rad : (x > x1 - rad ? x1 - rad : x);
    double cy = y < y0 + rad ? y0 + rad : (y > y1 - rad ? y1 - rad : y);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad;
}

bool InCircle(double x, double y, double cx, double cy, double rad)
{
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad;
}

const Colour kBoardEdge = {16, 84, 40}, kBoard = {28, 122, 60}, kTrace = {96, 170, 72};
const Colour kPin = {200, 204, 210}, kChip = {34, 36, 40}, kNotch = {80, 86, 94};
const Colour kLed = {229, 40, 40}, kLedShine = {255, 170, 160};
// Palette() puts these first in the 256-colour palette, so flat areas of the picture find their
// exact colour. A new colour in Sample() belongs here too; each entry takes one place from the
// greys.
const Colour kPictureColours[] = {kBoardEdge, kBoard, kTrace, kPin, kChip, kNotch, kLed, kLedShine};

// Colour of the picture at a point, or nothing (transparent).
bool Sample(double x, double y, Colour& c)
{
    // The shapes below are painted from back to front, each overwriting c, so their order decides
    // what is on top. When the result is false, c is not set and must not be read.
    if (!InRoundRect(x, y, 0.02, 0.02, 0.98, 0.98, 0.18))
        return false;
    c = InRoundRect(x, y, 0.07, 0.07, 0.93, 0.93, 0.14) ? kBoard : kBoardEdge;
    // Traces from the pins to the edge of the board.
    for (int i = 0; i < 4; ++i)
    {
        // The rows lie at 0.29, 0.43, 0.57 and 0.71. The pins use the same formula and have to
        // stay in step with it.
        double py = 0.29 + i * 0.14;
        if (std::fabs(y - py) < 0.025 && (x < 0.2 || x > 0.8) && x > 0.07 && x < 0.93)
            c = kTrace;
    }
    // Pins, four on each side.
    for (int i = 0; i < 4; ++i)
    {
        double py = 0.29 + i * 0.14;
        // The inner ends reach to 0.32 and 0.68, under the chip that is painted later from 0.28 to
        // 0.72, so no gap shows between pin and chip.
        if (std::fabs(y - py) < 0.045 && ((x > 0.18 && x < 0.32) || (x > 0.68 && x < 0.82)))
            c = kPin;
    }
    // The chip with its notch and a mark at pin 1.
    if (InRoundRect(x, y, 0.28, 0.17, 0.72, 0.83, 0.03))
    {
        c = kChip;
        if (InCircle(x, y, 0.5, 0.17, 0.075))
            c = kNotch;
        if (InCircle(x, y, 0.37, 0.27, 0.035))
            c = kNotch;
    }
    // The programmer's busy lamp.
    if (InCircle(x, y, 0.845, 0.155, 0.065))
        c = InCircle(x, y, 0.83, 0.14, 0.025) ? kLedShine : kLed;
    return true;
}

// Renders the picture at n x n pixels with 8 x 8 samples per pixel.
std::vector<Rgba> Render(int n)
{
    const int kSub = 8;
    std::vector<Rgba> pixels(static_cast<size_t>(n * n));
    for (int py = 0; py < n; ++py)
        for (int px = 0; px < n; ++px)
        {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx)
                {
                    Colour c;
                    // Samples are taken at the centres of the sub-cells. At n = 16 the first one
                    // is at 0.5 / 8 / 16, about 0.0039, which is outside the board and adds
                    // nothing.
                    if (Sample((px + (sx + 0.5) / kSub) / n, (py + (sy + 0.5) / kSub) / n, c))
                    {
                        r += c.r;
                        g += c.g;
                        b += c.b;
                        a += 1;
                    }
                }
            Rgba& p = pixels[static_cast<size_t>(py * n + px)];
            // Coverage is the share of the 64 samples that hit the picture, but the colour is
            // averaged over the hits only. With 16 hits a is 0.25 and the colour stays at full
            // strength, so edges do not darken. Without a hit the division is avoided and the
            // colour is black.
            p.a = a / (kSub * kSub);
            p.r = a > 0 ? r / a : 0;
            p.g = a > 0 ? g / a : 0;
            p.b = a > 0 ? b / a : 0;
        }
    return pixels;
}

uint8_t Byte(double v)
{
    // Rounds first and then limits, because a direct cast of a value outside 0 to 255 would wrap
    // or be undefined.
    long n = std::lround(v);
    return static_cast<uint8_t>(n < 0 ? 0 : (n > 255 ? 255 : n));
}

void Put16(std::vector<uint8_t>& out, unsigned v)
{
    // Low byte first, as the icon format and the deflate block lengths need it: 0x1234 becomes
    // 0x34, 0x12. Higher bits of v are dropped.
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

void PutBE32(std::vector<uint8_t>& out, uint32_t v)
{
    // High byte first, the order that PNG uses for lengths, sizes and checksums and zlib for its
    // final checksum.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

std::vector<Colour> Palette(int nBits)
{
    // Any depth other than 4 gets the 256-entry palette, so callers must not ask for one at 24
    // bits.
    if (nBits == 4)
    {
        // The sixteen colours of the standard Windows palette.
        return {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    }
    // The picture's own colours, 216 of a 6 x 6 x 6 cube for its blended edges, and greys.
    std::vector<Colour> palette(std::begin(kPictureColours), std::end(kPictureColours));
    // Steps of 51 give 0, 51, 102, 153, 204 and 255 for each channel.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back({static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                                   static_cast<uint8_t>(b * 51)});
    // 256 - 8 - 216 leaves 32 greys, which fills the palette exactly. They run from 8 to 8 + 31 *
    // 240 / 31 = 248, since black and white are already in the cube.
    const int nGreys = 256 - static_cast<int>(palette.size());
    for (int i = 0; i < nGreys; ++i)
    {
        uint8_t v = static_cast<uint8_t>(8 + i * 240 / (nGreys - 1));
        palette.push_back({v, v, v});
    }
    return palette;
}

int Nearest(const std::vector<Colour>& palette, const Rgba& p)
{
    int nBest = 0;
    double dBest = 1e18;
    for (size_t i = 0; i < palette.size(); ++i)
    {
        // A squared distance in which green counts most and red least. Only a strictly smaller
        // distance replaces the best, so among equal entries the lowest index wins.
        double dr = palette[i].r - p.r, dg = palette[i].g - p.g, db = palette[i].b - p.b;
        double d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
        if (d < dBest)
        {
            dBest = d;
            nBest = static_cast<int>(i);
        }
    }
    return nBest;
}

// One icon image: BITMAPINFOHEADER, palette, colour bitmap and AND mask, rows bottom-up.
std::vector<uint8_t> IconImage(const std::vector<Rgba>& pixels, int n, int nBits)
{
    std::vector<Colour> palette = nBits <= 8 ? Palette(nBits) : std::vector<Colour>();
    // Rows are padded to whole groups of 4 bytes. 16 pixels at 4 bits give (64 + 31) / 32 * 4 = 8
    // bytes; the mask of 48 pixels gives 79 / 32 * 4 = 8 bytes, 6 of them used.
    size_t nXorStride = static_cast<size_t>((n * nBits + 31) / 32 * 4);
    size_t nAndStride = static_cast<size_t>((n + 31) / 32 * 4);
    std::vector<uint8_t> out;
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(n));
    // In an icon the header states twice the height, because the colour bitmap and the mask follow
    // each other as one image.
    Put32(out, static_cast<uint32_t>(2 * n));
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(nBits));
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>((nXorStride + nAndStride) * static_cast<size_t>(n)));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(palette.size()));
    Put32(out, 0);
    for (const Colour& c : palette)
    {
        // Palette entries are stored as blue, green, red and a zero byte.
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    for (int y = n - 1; y >= 0; --y)
    {
        std::vector<uint8_t> row(nXorStride, 0);
        for (int x = 0; x < n; ++x)
        {
            const Rgba& p = pixels[static_cast<size_t>(y * n + x)];
            // The image has no partial transparency, so a pixel counts as solid from half coverage
            // on. The mask loop below tests the same limit; if only one of them changes, colours
            // and mask no longer match at the edges.
            bool bOpaque = p.a >= 0.5;
            if (nBits == 24)
            {
                row[static_cast<size_t>(x * 3)] = bOpaque ? Byte(p.b) : 0;
                row[static_cast<size_t>(x * 3 + 1)] = bOpaque ? Byte(p.g) : 0;
                row[static_cast<size_t>(x * 3 + 2)] = bOpaque ? Byte(p.r) : 0;
            }
            else
            {
                int nIndex = bOpaque ? Nearest(palette, p) : 0;
                // At 4 bits two pixels share a byte, the left one in the upper half: indices 2 and
                // 5 give 0x25. The OR relies on the row having been filled with zeros.
                if (nBits == 8)
                    row[static_cast<size_t>(x)] = static_cast<uint8_t>(nIndex);
                else
                    row[static_cast<size_t>(x / 2)] |=
                        static_cast<uint8_t>(x % 2 ? nIndex : nIndex << 4);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = n - 1; y >= 0; --y)
    {
        // A set bit means transparent, and the leftmost pixel is the highest bit: x = 10 sets 0x20
        // in byte 1. The padding bits stay 0.
        std::vector<uint8_t> row(nAndStride, 0);
        for (int x = 0; x < n; ++x)
            if (pixels[static_cast<size_t>(y * n + x)].a < 0.5)
                row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0)
{
    // The value is inverted on entry and on return, so passing an earlier result as crc continues
    // the checksum over further bytes.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
    {
        crc ^= p[i];
        // Handles one bit per round. 0u - (crc & 1u) is all ones when the lowest bit is set and 0
        // otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void Chunk(std::vector<uint8_t>& png, const char* pszType, const std::vector<uint8_t>& data)
{
    // The length counts the data alone, while the checksum covers the type and the data. That is
    // why both are joined in body first. pszType must have at least four characters.
    PutBE32(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(pszType, pszType + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBE32(png, Crc32(body.data(), body.size()));
}

// An RGBA PNG; the image data goes in stored (uncompressed) deflate blocks.
std::vector<uint8_t> Png(const std::vector<Rgba>& pixels, int n)
{
    // Each row takes 1 + 4 * n bytes. At n = 128 this makes 128 * 513 = 65664 bytes, just too many
    // for one stored block.
    std::vector<uint8_t> raw;
    for (int y = 0; y < n; ++y)
    {
        raw.push_back(0); // filter: none
        for (int x = 0; x < n; ++x)
        {
            const Rgba& p = pixels[static_cast<size_t>(y * n + x)];
            raw.push_back(Byte(p.r));
            raw.push_back(Byte(p.g));
            raw.push_back(Byte(p.b));
            raw.push_back(Byte(p.a * 255));
        }
    }
    // The zlib header; the deflate blocks and the checksum of the raw data follow it.
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t pos = 0; pos < raw.size() || pos == 0;)
    {
        // A stored block has a 16-bit length, so 65535 bytes is the most it can hold. The 65664
        // bytes of a 128-pixel image become blocks of 65535 and 129 bytes.
        size_t nBlock = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
        // The lowest bit marks the last block and the zero bits above it mean stored. The format
        // wants the length next and then its complement.
        z.push_back(pos + nBlock == raw.size() ? 1 : 0);
        Put16(z, static_cast<unsigned>(nBlock));
        Put16(z, static_cast<unsigned>(~nBlock & 0xffff));
        z.insert(z.end(), raw.begin() + static_cast<long>(pos),
                 raw.begin() + static_cast<long>(pos + nBlock));
        pos += nBlock;
        // With no data at all, one empty last block is written and pos stays 0, so the loop must
        // be left here.
        if (nBlock == 0)
            break;
    }
    // Adler-32 over the uncompressed bytes: s1 is the running sum and s2 the sum of the sums, both
    // modulo 65521.
    uint32_t s1 = 1, s2 = 0;
    for (uint8_t b : raw)
    {
        s1 = (s1 + b) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    PutBE32(z, (s2 << 16) | s1);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    PutBE32(ihdr, static_cast<uint32_t>(n));
    PutBE32(ihdr, static_cast<uint32_t>(n));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter, no interlace
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile)
        return false;
    bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result matters too, because buffered bytes may reach the disk only then.
    return std::fclose(pFile) == 0 && bOk;
}
} // namespace

// IconGen <folder>: writes <folder>/chipwright.ico and <folder>/icons/chipwright-N.png.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <res folder>\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];

    const int kIconSizes[] = {48, 32, 16};
    const int kBits[] = {4, 8, 24};
    std::vector<std::vector<uint8_t>> images;
    // Runs parallel to images: entry i holds the size and depth of image i, which the directory
    // below needs.
    std::vector<std::pair<int, int>> formats;
    for (int n : kIconSizes)
    {
        std::vector<Rgba> pixels = Render(n);
        for (int nBits : kBits)
        {
            images.push_back(IconImage(pixels, n, nBits));
            formats.push_back({n, nBits});
        }
    }
    std::vector<uint8_t> ico;
    // The icon directory starts with a zero, the type 1 for icons and the number of images.
    Put16(ico, 0);
    Put16(ico, 1);
    Put16(ico, static_cast<unsigned>(images.size()));
    // Image data begins behind the 6-byte header and one 16-byte entry per image: 6 + 16 * 9 =
    // 150.
    uint32_t nOffset = static_cast<uint32_t>(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i)
    {
        // Width and height have one byte each, which is enough for the sizes used here, 48 at
        // most.
        ico.push_back(static_cast<uint8_t>(formats[i].first));
        ico.push_back(static_cast<uint8_t>(formats[i].first));
        ico.push_back(static_cast<uint8_t>(formats[i].second == 4 ? 16 : 0));
        ico.push_back(0);
        Put16(ico, 1);
        Put16(ico, static_cast<unsigned>(formats[i].second));
        Put32(ico, static_cast<uint32_t>(images[i].size()));
        Put32(ico, nOffset);
        // The offsets assume that the images are appended in this same order without gaps, as the
        // next loop does.
        nOffset += static_cast<uint32_t>(images[i].size());
    }
    for (const std::vector<uint8_t>& image : images)
        ico.insert(ico.end(), image.begin(), image.end());
    if (!WriteFile(folder + "/chipwright.ico", ico))
    {
        std::fprintf(stderr, "cannot write %s/chipwright.ico\n", folder.c_str());
        return 1;
    }
    // fopen does not create folders, so the icons folder must already exist or the first PNG ends
    // the program with 1.
    for (int n : {16, 32, 48, 128})
    {
        std::string path = folder + "/icons/chipwright-" + std::to_string(n) + ".png";
        if (!WriteFile(path, Png(Render(n), n)))
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
