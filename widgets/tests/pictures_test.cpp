/*
 * Checks the drawn pictures by rendering them and examining the pixels, with no stored reference
 * images. The table of names and drawing functions feeds both the parameterised tests and the
 * pairwise comparison, so a new row is covered by each of them. Pixmaps are first turned into
 * images of one format, which are then either compared whole or reduced to a count of opaque
 * pixels and colours. Default sizes, icons and cursors are tested through direct calls, outside
 * the table.
 */
#include "widgets/Pictures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSet>
#include <QSvgRenderer>
#include <ostream>

namespace corvane {
namespace {

// The pointer type takes the size explicitly, because default arguments are lost when a function
// is called through a pointer.
struct PictureCase {
    const char* name;
    QPixmap (*draw)(int);
};

// GoogleTest finds this by argument-dependent lookup and shows the name in its messages in place
// of the struct's raw bytes.
void PrintTo(const PictureCase& picture, std::ostream* out) { *out << picture.name; }

// Each name serves as a test name suffix and as the base name of an SVG resource, so it must be
// unique, limited to letters, digits and underscores, and match its resource.
const PictureCase kPictures[] = {
    {"computer", Pictures::Computer}, {"calculator", Pictures::Calculator},
    {"calendar", Pictures::Calendar}, {"trash", Pictures::Trash},
    {"floppy", Pictures::Floppy},     {"yesdrop", Pictures::YesDrop},
    {"nodrop", Pictures::NoDrop},
};

// QImage equality also compares formats, so both sides of a comparison go through this conversion.
QImage ImageOf(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

struct Coverage {
    int opaquePixels = 0;
    int distinctOpaqueColours = 0;
};

Coverage CoverageOf(const QImage& image) {
    Coverage coverage;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Partly transparent pixels, such as smoothed outer edges, would otherwise add blended
            // shades to the colour count.
            if (qAlpha(pixel) != 255) continue;
            ++coverage.opaquePixels;
            colours.insert(pixel);
        }
    }
    coverage.distinctOpaqueColours = int(colours.size());
    return coverage;
}

class PictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureTest, DrawsA32By32PictureInSeveralColours) {
    const QPixmap pixmap = GetParam().draw(32);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    // Of the 1024 pixels, at least 256 must be opaque to pass the area check below.
    const Coverage coverage = CoverageOf(ImageOf(pixmap));
    EXPECT_GE(coverage.distinctOpaqueColours, 3);
    // A subject, not a speck: at least a quarter of the square is solidly painted.
    EXPECT_GE(coverage.opaquePixels, 32 * 32 / 4);
}

TEST_P(PictureTest, ScalesToTheRequestedSize) {
    for (int size : {16, 64, 128}) {
        const QPixmap pixmap = GetParam().draw(size);
        EXPECT_EQ(pixmap.size(), QSize(size, size)) << size;
        EXPECT_GE(CoverageOf(ImageOf(pixmap)).distinctOpaqueColours, 3) << size;
    }
}

TEST_P(PictureTest, NonPositiveSizeGivesNoPicture) {
    EXPECT_TRUE(GetParam().draw(0).isNull());
    EXPECT_TRUE(GetParam().draw(-32).isNull());
}

TEST_P(PictureTest, SourceIsDrawnOnA32By32Grid) {
    GetParam().draw(32);  // registers the resources
    // For the "trash" row this opens ":/pictures/trash.svg".
    QSvgRenderer renderer(QStringLiteral(":/pictures/%1.svg").arg(QLatin1String(GetParam().name)));
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 32, 32));
}

INSTANTIATE_TEST_SUITE_P(All, PictureTest, ::testing::ValuesIn(kPictures),
                         [](const ::testing::TestParamInfo<PictureCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(PicturesTest, EveryPictureIsDifferent) {
    for (const PictureCase& a : kPictures) {
        for (const PictureCase& b : kPictures) {
            // Compares addresses, not contents, so two rows sharing one drawing function would
            // still be compared and fail.
            if (&a == &b) continue;
            EXPECT_NE(ImageOf(a.draw(32)), ImageOf(b.draw(32))) << a.name << " vs " << b.name;
        }
    }
}

TEST(PicturesTest, DefaultSizeIsTheDesignSize) {
    const QPixmap defaults[] = {Pictures::Computer(), Pictures::Calculator(), Pictures::Calendar(),
                                Pictures::Trash(),    Pictures::Floppy(),     Pictures::YesDrop(),
                                Pictures::NoDrop()};
    for (const QPixmap& pixmap : defaults) EXPECT_EQ(pixmap.size(), QSize(32, 32));
}

TEST(PicturesTest, IconsOfferTheirPictureAtDesignSize) {
    const struct {
        QIcon icon;
        QPixmap picture;
    } cases[] = {{Pictures::ComputerIcon(), Pictures::Computer()},
                 {Pictures::CalendarIcon(), Pictures::Calendar()}};
    for (const auto& c : cases) {
        // A null icon ends the whole test here, leaving later cases unchecked.
        ASSERT_FALSE(c.icon.isNull());
        EXPECT_TRUE(c.icon.availableSizes().contains(QSize(32, 32)));
        EXPECT_TRUE(c.icon.availableSizes().contains(QSize(16, 16)));
        EXPECT_EQ(ImageOf(c.icon.pixmap(QSize(32, 32))), ImageOf(c.picture));
    }
}

TEST(PicturesTest, DragCursorsShowTheirHandsWithTheHotSpotAtTheCentre) {
    const struct {
        QCursor cursor;
        QPixmap picture;
    } cases[] = {{Pictures::YesDropCursor(), Pictures::YesDrop()},
                 {Pictures::NoDropCursor(), Pictures::NoDrop()}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.cursor.shape(), Qt::BitmapCursor);
        // Half of the 32-pixel side puts the centre at (16, 16).
        EXPECT_EQ(c.cursor.hotSpot(), QPoint(16, 16));
        EXPECT_EQ(ImageOf(c.cursor.pixmap()), ImageOf(c.picture));
    }
}

}  // namespace
}  // namespace corvane
