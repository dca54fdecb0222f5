// The icon files: nine images in chipwright.ico, the PNGs, and that the generator still draws them.
#include "tests/support/FileText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Reads a little-endian number of up to four bytes, the highest first: 30 00 gives 48. The cast to
// uint8_t stops a byte from 80 up from being sign-extended, and at() throws, failing the test, if
// the file is too short.
uint32_t Le(const std::string& s, size_t pos, int nBytes)
{
    uint32_t v = 0;
    for (int i = nBytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(s.at(pos + static_cast<size_t>(i)));
    return v;
}

// The same for PNG, which stores its numbers with the highest byte first.
uint32_t Be32(const std::string& s, size_t pos)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<uint8_t>(s.at(pos + static_cast<size_t>(i)));
    return v;
}
} // namespace

TEST(Icon, NineImagesOfThreeSizesAndThreeDepths)
{
    const std::string ico = ReadWholeFile(CHIPWRIGHT_SOURCE_DIR "/res/chipwright.ico");
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(0u, Le(ico, 0, 2));
    EXPECT_EQ(1u, Le(ico, 2, 2)) << "type icon";
    ASSERT_EQ(9u, Le(ico, 4, 2));

    std::set<std::pair<int, int>> formats;
    for (size_t i = 0; i < 9; ++i)
    {
        // The entries of 16 bytes follow the 6-byte header, so the second starts at 22.
        const size_t e = 6 + 16 * i;
        const int n = static_cast<int>(Le(ico, e, 1));
        const uint32_t nBits = Le(ico, e + 6, 2);
        const uint32_t nBytes = Le(ico, e + 8, 4), nOffset = Le(ico, e + 12, 4);
        SCOPED_TRACE(std::to_string(n) + " px, " + std::to_string(nBits) + " bits");
        formats.insert({n, static_cast<int>(nBits)});
        EXPECT_EQ(static_cast<uint32_t>(n), Le(ico, e + 1, 1)) << "square";
        // The field is one byte and cannot hold 256, so only the 16-colour images state a count.
        EXPECT_EQ(nBits == 4 ? 16u : 0u, Le(ico, e + 2, 1)) << "colour count";
        EXPECT_EQ(1u, Le(ico, e + 4, 2)) << "planes";
        // An assertion, because the reads below follow this offset.
        ASSERT_LE(static_cast<size_t>(nOffset) + nBytes, ico.size());

        // The image: BITMAPINFOHEADER, palette, colour rows and AND mask, nothing more.
        EXPECT_EQ(40u, Le(ico, nOffset, 4));
        EXPECT_EQ(static_cast<uint32_t>(n), Le(ico, nOffset + 4, 4));
        // The height in an icon's bitmap header covers the colour rows and the mask together.
        EXPECT_EQ(static_cast<uint32_t>(2 * n), Le(ico, nOffset + 8, 4)) << "colour and mask";
        EXPECT_EQ(nBits, Le(ico, nOffset + 14, 2));
        EXPECT_EQ(0u, Le(ico, nOffset + 16, 4)) << "uncompressed";
        const uint32_t nPalette = nBits <= 8 ? (1u << nBits) : 0u;
        const uint32_t nSide = static_cast<uint32_t>(n);
        // Rows are padded to four bytes. For 48 pixels at 24 bits that is 144 bytes a row and 6912
        // in all; the mask below takes 8 a row, 384, so the image is 40 + 6912 + 384 = 7336 bytes.
        const uint32_t nXor = (nSide * nBits + 31) / 32 * 4 * nSide;
        const uint32_t nAnd = (nSide + 31) / 32 * 4 * nSide;
        EXPECT_EQ(40 + 4 * nPalette + nXor + nAnd, nBytes);
    }
    const std::set<std::pair<int, int>> expected = {{48, 4},  {48, 8}, {48, 24}, {32, 4}, {32, 8},
                                                    {32, 24}, {16, 4}, {16, 8},  {16, 24}};
    // Nine entries and nine different pairs expected, so a repeated format would leave another one
    // missing.
    EXPECT_EQ(expected, formats);
}

TEST(Icon, PngsForTheDesktop)
{
    for (int n : {16, 32, 48, 128})
    {
        const std::string png =
            ReadWholeFile(std::string(CHIPWRIGHT_SOURCE_DIR "/res/icons/chipwright-") +
                          std::to_string(n) + ".png");
        // The signature has 8 bytes and the IHDR chunk 25, so the fixed offsets below are in
        // range.
        ASSERT_GE(png.size(), 33u) << n;
        EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), png.substr(0, 8));
        EXPECT_EQ("IHDR", png.substr(12, 4));
        EXPECT_EQ(static_cast<uint32_t>(n), Be32(png, 16));
        EXPECT_EQ(static_cast<uint32_t>(n), Be32(png, 20));
        EXPECT_EQ(6, png.at(25)) << "RGBA";
    }
}

#ifdef CHIPWRIGHT_ICONGEN
TEST(Icon, GeneratorDrawsTheCommittedFiles)
{
    CTempDir dir;
    // Made before the generator runs, which is given only the folder above it.
    std::filesystem::create_directory(dir.Path() + "/icons");
    const std::string command =
        std::string("\"") + CHIPWRIGHT_ICONGEN + "\" \"" + dir.Path() + "\"";
    ASSERT_EQ(0, std::system(command.c_str()));
    const std::string res = CHIPWRIGHT_SOURCE_DIR "/res";
    for (const char* pszFile :
         {"/chipwright.ico", "/icons/chipwright-16.png", "/icons/chipwright-32.png",
          "/icons/chipwright-48.png", "/icons/chipwright-128.png"})
        EXPECT_TRUE(ReadWholeFile(res + pszFile) == ReadWholeFile(dir.Path() + pszFile))
            << pszFile << " differs: run `ninja icons` and commit the files";
}
#endif
