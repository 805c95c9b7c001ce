// The face's icon set: every name the windows use has a drawing of its own,
// found in any case.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <map>
#include <set>

#include "gui/icons.h"

namespace {

using sa::gui::iconName;

// Renders the drawing behind each icon name and checks that it is visible and unlike the others,
// then checks how names are looked up. iconName() gives a resource path, drawn() paints it on a
// transparent square, and paintedPixels() counts what shows. An unknown name has an empty
// resource.
const char* const kSuiteNames[] = {"Analysis.ICO", "Printer8.ico", "Reindex.ICO",   "Reset.ico",
                                   "ClearAll.ICO", "Sponsor.ico",  "pie-chart.ico", "OK.ICO",
                                   "CANCEL.ICO",   "HELP.ICO",     "SELECT.ICO",    "Face.ico",
                                   "Panel.jpg"};

QImage drawn(const QString& resource) {
    QImage image(48, 48, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; clearing it makes every visible pixel one that was
    // painted.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    // A resource that cannot be read leaves the image blank, which the pixel count then reports.
    if (renderer.isValid()) {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    return image;
}

int paintedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    }
    return count;
}

TEST(Icons, EveryNameHasADrawingOfItsOwn) {
    std::set<QString> resources;
    std::map<QString, QImage> images;
    for (const char* name : kSuiteNames) {
        SCOPED_TRACE(name);
        const QString resource = iconName(name).resource;
        ASSERT_FALSE(resource.isEmpty());
        QImage image = drawn(resource);
        // 200 of the 48 x 48 = 2304 pixels: enough to tell a drawing from a blank or a stray dot.
        EXPECT_GT(paintedPixels(image), 200) << resource.toStdString();
        for (const auto& [other, otherImage] : images)
            EXPECT_NE(image, otherImage) << "drawn as " << other.toStdString();
        images[resource] = image;
        resources.insert(resource);
    }
    // The set drops repeats, so the sizes match just when no two names share a resource.
    EXPECT_EQ(resources.size(), std::size(kSuiteNames));
}

TEST(Icons, NamesMatchInAnyCaseAndUnknownNamesHaveNone) {
    struct Case {
        const char* a;
        const char* b;
    };
    // The third pair also has spaces around the name, which must not matter.
    for (const auto& c : std::vector<Case>{{"CANCEL.ICO", "Cancel.ico"},
                                           {"printer8.ico", "PRINTER8.ICO"},
                                           {"Panel.jpg", " panel.JPG "},
                                           {"ClearAll.ICO", "clearall.ico"}}) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(iconName(c.a).resource, iconName(c.b).resource);
        // Two unknown names would be equal too, both being empty.
        EXPECT_FALSE(iconName(c.a).resource.isEmpty());
    }
    // A number not in the set, a name without its extension and one with a path in front must all
    // fail.
    for (const char* unknown : {"", "Printer9.ico", "cancel", "../cancel.ico"})
        EXPECT_TRUE(iconName(unknown).resource.isEmpty()) << unknown;
}

}  // namespace
