#include "Beautifier/ModelData/ZbData.h"

#include "Beautifier/Makeup/MeshData.h"
#include "Beautifier/MarkupData.h"
#include "tests/Beautifier/ModelData/ZbFixtureScript.h"
#include "tests/ZLibrary/Core/ZKVDTestSupport.h"

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZKVDException.h"
#include "ZLibrary/Core/ZKVDRException.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kvdtest::narrow;

using zbtest::run_fixture_script;

struct Fixture
{
    std::string name;
    std::string path;
    std::string outcome;
    std::map<std::string, std::vector<double>> values;
};

std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ZbDataFixtures : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder.reset(new QTemporaryDir());
        if (!run_fixture_script(folder->path()))
            return;
        QDir dir(folder->path());
        for (const QString& f : dir.entryList({"*.expect"}, QDir::Files, QDir::Name)) {
            Fixture fx;
            fx.name = f.left(f.size() - 7).toStdString();
            fx.path = folder->path().toStdString() + "/" + fx.name + ".zb";
            std::ifstream in(folder->path().toStdString() + "/" + f.toStdString());
            std::string line;
            while (std::getline(in, line)) {
                std::istringstream ls(line);
                std::string key;
                ls >> key;
                if (key == "outcome") {
                    ls >> fx.outcome;
                    continue;
                }
                std::vector<double> v;
                double x;
                while (ls >> x)
                    v.push_back(x);
                fx.values[key] = v;
            }
            fixtures.push_back(fx);
        }
    }
    static void TearDownTestSuite()
    {
        fixtures.clear();
        folder.reset();
    }
    void SetUp() override
    {
        if (fixtures.empty()) {
            if (std::getenv("CI"))
                FAIL() << "the Python fixture script did not run";
            KYTEST_REQUIRE(false, "no Python for the fixture script");
        }
    }
    static const Fixture& fixture(const std::string& name)
    {
        for (const Fixture& f : fixtures)
            if (f.name == name)
                return f;
        static const Fixture none;
        ADD_FAILURE() << "no fixture " << name;
        return none;
    }

    static std::unique_ptr<QTemporaryDir> folder;
    static std::vector<Fixture> fixtures;
};

std::unique_ptr<QTemporaryDir> ZbDataFixtures::folder;
std::vector<Fixture> ZbDataFixtures::fixtures;

// The elements of a short, int or real vector.
template <class V>
std::vector<double> as_values(const V& v)
{
    std::vector<double> out;
    for (int i = 0; i < v.inq_size(); ++i)
        out.push_back(v[i]);
    return out;
}

// Width, height and the byte sums of a map (green and red for the cheeks);
// nothing for a null map.
std::vector<double> map_values(const ZGeneralPixelMap* m, bool two_channel)
{
    if (!m)
        return {};
    std::vector<double> out{double(m->inq_width()), double(m->inq_height())};
    double g = 0, r = 0;
    for (int y = 0; y < m->inq_height(); ++y)
        for (int x = 0; x < m->inq_width(); ++x) {
            const unsigned char* p = m->inq_row(y) + x * m->inq_bytes_per_pixel();
            if (two_channel) {
                g += p[1];
                r += p[2];
                EXPECT_EQ(p[0], 0);
                EXPECT_EQ(p[3], 0);
            } else {
                g += p[0];
            }
        }
    out.push_back(g);
    if (two_channel)
        out.push_back(r);
    return out;
}

// Every value the reader holds, under the keys of the expect files.
std::map<std::string, std::vector<double>> read_values(const ZbData& d)
{
    std::map<std::string, std::vector<double>> v;
    v["points"] = {double(d.inq_no_points())};
    v["columns"] = {double(d.training_shapes.inq_cols())};
    std::vector<double> training;
    for (int r = 0; r < d.training_shapes.inq_rows(); ++r)
        for (int c = 0; c < d.training_shapes.inq_cols(); ++c)
            training.push_back(d.training_shapes(r, c));
    v["training"] = training;
    for (int r = 0; r < ZbData::no_regions; ++r)
        v["R" + std::to_string(r)] = as_values(d.region_flags[r]);
    v["visible"] = as_values(d.visible_points);
    v["triangles"] = as_values(d.template_triangles);
    v["mirror"] = as_values(d.mirror_map);
    v["excluded"] = as_values(d.excluded_points);
    v["hold"] = as_values(d.hold_flags);
    v["column_flags_open"] = as_values(d.column_flags_open);
    v["column_flags_shut"] = as_values(d.column_flags_shut);
    for (int e = 0; e < ZbData::no_example_shapes; ++e)
        v["E" + std::to_string(e)] = as_values(d.example_shapes[e]);
    v["directions"] = as_values(d.direction_vectors);
    v["aux_a"] = as_values(d.aux_shape_a);
    v["aux_b"] = as_values(d.aux_shape_b);
    v["aux_c"] = as_values(d.aux_shape_c);
    v["aux_d"] = as_values(d.aux_shape_d);
    v["aux_e"] = as_values(d.aux_shape_e);
    v["engine"] = as_values(d.engine_vector);
    v["first_prior_points"] = as_values(d.first_prior_points);
    v["second_prior_points"] = as_values(d.second_prior_points);
    v["map_cheeks"] = map_values(d.cheeks.get(), true);
    v["map_crowsfeet"] = map_values(d.crowsfeet.get(), false);
    v["map_eyebags"] = map_values(d.eyebags.get(), false);
    v["map_first_prior"] = map_values(d.first_prior.get(), false);
    v["map_second_prior"] = map_values(d.second_prior.get(), false);
    v["map_around_eyebrows"] = map_values(d.around_eyebrows.get(), false);
    v["map_around_mouth"] = map_values(d.around_mouth.get(), false);
    v["map_eyelids"] = map_values(d.eyelids.get(), false);
    v["has_extra_areas"] = {d.has_extra_areas ? 1.0 : 0.0};
    v["optional_items"] = {double(d.optional_items)};
    if (d.markup) {
        ZVector xy;
        d.markup->get_points(&xy);
        v["markup_xy"] = as_values(xy);
        ZIntVector set;
        d.markup->get_are_set(&set);
        v["markup_set"] = as_values(set);
    }
    return v;
}

ZFileLocation location_of(const std::string& path)
{
    return ZFileLocation(path.c_str(), false);
}

TEST_F(ZbDataFixtures, ReadsEveryFixtureAsPythonWroteIt)
{
    int ok = 0, corrupt = 0, document = 0;
    for (const Fixture& fx : fixtures) {
        SCOPED_TRACE(fx.name);
        ZbData d;
        const ZFileLocation loc = location_of(fx.path);
        if (fx.outcome == "ok") {
            ++ok;
            ASSERT_NO_THROW(d.load(loc, 1));
            EXPECT_EQ(d.point_set, 1);
            const auto got = read_values(d);
            for (const auto& kv : fx.values) {
                auto it = got.find(kv.first);
                ASSERT_NE(it, got.end()) << kv.first;
                ASSERT_EQ(it->second.size(), kv.second.size()) << kv.first;
                for (size_t i = 0; i < kv.second.size(); ++i)
                    EXPECT_NEAR(it->second[i], kv.second[i], 1e-12 * (1 + std::fabs(kv.second[i])))
                        << kv.first << "[" << i << "]";
            }
        } else if (fx.outcome == "corrupt") {
            ++corrupt;
            try {
                d.load(loc, 0);
                ADD_FAILURE() << "loaded";
            } catch (const ZFileException& e) {
                EXPECT_EQ(narrow(e.get_description()), "ZFileException: Corrupt data in file: " + narrow(loc.inq_path()));
            }
        } else {
            ++document;
            bool reader_error = false;
            try {
                d.load(loc, 0);
            } catch (const ZKVDRException&) {
                reader_error = true;
            } catch (const ZKVDException&) {
                reader_error = true;
            }
            EXPECT_TRUE(reader_error);
        }
    }
    EXPECT_GE(ok, 7);
    EXPECT_GE(corrupt, 20);
    EXPECT_GE(document, 1);
}

TEST_F(ZbDataFixtures, OptionalEndsAndExtraAreas)
{
    struct End
    {
        const char* name;
        bool extra;
        bool around;
        bool eyelids;
    };
    for (const End& e : {End{"end48", false, false, false}, End{"end49", false, false, false},
                         End{"end51", true, true, false}, End{"full", true, true, true}}) {
        SCOPED_TRACE(e.name);
        ZbData d;
        d.load(location_of(fixture(e.name).path), 0);
        EXPECT_EQ(d.has_extra_areas, e.extra);
        EXPECT_EQ(d.around_eyebrows != nullptr, e.around);
        EXPECT_EQ(d.around_mouth != nullptr, e.around);
        EXPECT_EQ(d.eyelids != nullptr, e.eyelids);
        EXPECT_EQ(d.engine_vector.inq_size(), e.eyelids ? 3 : 0);
    }
}

TEST_F(ZbDataFixtures, MeshAndMarkupOfTheFile)
{
    ZbData d;
    d.load(location_of(fixture("full").path), 0);
    ASSERT_TRUE(d.mesh);
    ASSERT_TRUE(d.markup);
    EXPECT_EQ(d.mesh->inq_edges(), (std::vector<int>{0, 1, 1, 2}));
    EXPECT_EQ(d.mesh->inq_triangles(), (std::vector<int>{0, 1, 2}));
    ASSERT_NE(d.mesh->find_group("lips"), nullptr);
    EXPECT_EQ(*d.mesh->find_group("lips"), (std::vector<int>{0, 1}));
    EXPECT_EQ(d.markup->get_point_index(ZString("##00345")), 2);
    EXPECT_FALSE(d.markup->inq_point(2).visible);
    EXPECT_EQ(d.markup->inq_point(1).inq_is_set(), 2);
    EXPECT_EQ(d.inq_mean_shape().inq_size(), 6);
    EXPECT_EQ(d.inq_mean_shape()[0], -1.0625);
}

TEST_F(ZbDataFixtures, WriterGivesTheFixtureBytes)
{
    int n = 0;
    for (const Fixture& fx : fixtures) {
        if (fx.outcome != "ok")
            continue;
        SCOPED_TRACE(fx.name);
        ZbData d;
        d.load(location_of(fx.path), 0);
        ZData bytes;
        {
            ZWMemory out(&bytes);
            ASSERT_TRUE(d.store(out, false));
        }
        const std::string written(reinterpret_cast<const char*>(bytes.inq_data()), size_t(bytes.inq_nbytes()));
        EXPECT_TRUE(written == read_bytes(fx.path)) << written.size() << " bytes written";
        ++n;
    }
    EXPECT_GE(n, 7);
}

TEST_F(ZbDataFixtures, BinaryDocumentsReadBack)
{
    ZbData d;
    d.load(location_of(fixture("full").path), 0);
    ZData bytes;
    {
        ZWMemory out(&bytes);
        ASSERT_TRUE(d.store(out, true));
    }
    ZRMemory in(bytes);
    ZbData back;
    back.load(in, ZFileLocation("memory", false), 0);
    EXPECT_TRUE(read_values(back) == read_values(d));
    EXPECT_EQ(in.inq_nbytes_left(), 0);
}

TEST_F(ZbDataFixtures, WriterRefusesWhatTheFormatCannotHold)
{
    const std::vector<std::function<void(ZbData&)>> damages = {
        [](ZbData& d) { d.cheeks.reset(new ZGeneralPixelMap(1025, 1, zpf_bgra8)); },
        [](ZbData& d) { d.eyelids.reset(new ZGeneralPixelMap(2049, 1, zpf_y8)); },
        [](ZbData& d) { d.crowsfeet.reset(new ZGeneralPixelMap(2, 2, zpf_bgra8)); },
        [](ZbData& d) { d.aux_shape_a = ZVector{2048.0}; },
        [](ZbData& d) { d.direction_vectors[0] = -8192.5; },
        [](ZbData& d) { d.template_triangles[0] = 3; },
        [](ZbData& d) { d.mirror_map[0] = -1; },
        [](ZbData& d) { d.hold_flags = ZShortVectorN(2); },
        [](ZbData& d) { d.mesh.reset(); },
        [](ZbData& d) { d.markup->add_point(ZString("##00999"), ZVector2(0, 0), 1); },
        [](ZbData& d) {
            d.markup->clear();
            for (int i = 0; i < 3; ++i)
                d.markup->set_point(i, ZVector2(i, i));
        },
        [](ZbData& d) { d.training_shapes(0, 0) = std::nan(""); },
    };
    int k = 0;
    for (const auto& damage : damages) {
        ZbData d;
        d.load(location_of(fixture("full").path), 0);
        damage(d);
        ZData bytes;
        ZWMemory out(&bytes);
        EXPECT_FALSE(d.store(out, false)) << "damage " << k;
        ++k;
    }
}

TEST(ZbData, MissingFileIsKindZero)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/nothere.zb";
    ZbData d;
    try {
        d.load(ZFileLocation(path.c_str(), false), 0);
        ADD_FAILURE() << "loaded";
    } catch (const ZFileException& e) {
        EXPECT_EQ(narrow(e.get_description()), "ZFileException: Missing file: " + path);
    }
}

TEST(ZbData, StartsEmpty)
{
    const ZbData d;
    EXPECT_EQ(d.point_set, 0);
    EXPECT_EQ(d.inq_no_points(), 0);
    EXPECT_FALSE(d.mesh);
    EXPECT_FALSE(d.markup);
    EXPECT_FALSE(d.cheeks);
    EXPECT_FALSE(d.has_extra_areas);
    EXPECT_EQ(d.training_shapes.inq_cols(), 0);
}

// One map item over memory: its size checks and what it leaves in the stream.
TEST(ZbData, MapItemSizes)
{
    struct MapCase
    {
        int w, h, limit;
        bool two, ok;
        int extra;  // bytes after the item
    };
    for (const MapCase& c : {MapCase{0, 0, 1024, false, true, 3}, MapCase{1024, 1, 1024, false, true, 0},
                             MapCase{1025, 1, 1024, false, false, 0}, MapCase{1, 2049, 2048, false, false, 0},
                             MapCase{-1, 1, 1024, true, false, 0}, MapCase{2, 3, 1024, true, true, 1},
                             MapCase{300, 300, 1024, true, false, -1}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ZData data;
        {
            ZWMemory out(&data);
            out.put(c.w);
            out.put(c.h);
            const long long n = c.extra < 0 ? 10 : (long long)c.w * c.h * (c.two ? 2 : 1) * (c.ok ? 1 : 0);
            for (long long i = 0; i < n; ++i)
                out.put(static_cast<unsigned char>(i * 13));
            for (int i = 0; i < c.extra; ++i)
                out.put(static_cast<unsigned char>(0xee));
        }
        ZRMemory in(data);
        std::unique_ptr<ZGeneralPixelMap> map(new ZGeneralPixelMap(1, 1, zpf_y8));
        EXPECT_EQ(ZbData::load_rgba_image(in, map, c.limit, c.two), c.ok);
        if (!c.ok)
            continue;
        ASSERT_TRUE(map);
        EXPECT_EQ(map->inq_width(), c.w);
        EXPECT_EQ(map->inq_height(), c.h);
        EXPECT_EQ(in.inq_nbytes_left(), c.extra);
        if (c.two && c.w > 1) {
            EXPECT_EQ(map->inq_row(0)[1], 0);
            EXPECT_EQ(map->inq_row(0)[2], 13);
            EXPECT_EQ(map->inq_row(0)[5], 26);
            EXPECT_EQ(map->inq_row(1)[1], static_cast<unsigned char>(4 * 13));
        }
    }
}

}  // namespace
