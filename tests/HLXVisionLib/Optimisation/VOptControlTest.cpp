// The discrete parameter search: the controller's XML form and defaults,
// the order brute force visits states in, refusals (which must end every
// method's search at the iteration limit), the log files, and each method's
// own steps. Every test runs in a scratch folder, where the search writes
// its "OLog_<seconds>.txt".
#include "HLXVisionLib/Optimisation/VOptControl.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Optimisation/VOptMethodBrute.h"
#include "HLXVisionLib/Optimisation/VOptMethodClimb.h"
#include "HLXVisionLib/Optimisation/VOptMethodConst.h"
#include "HLXVisionLib/Optimisation/VOptMethodRandom.h"
#include "HLXVisionLib/Optimisation/VOptMethodSimAnn.h"
#include "HLXVisionLib/Optimisation/VOptObject.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// An object of numeric parameters with the given value counts; it records
// every combination it is updated with and accepts those the rule allows.
class Grid : public VOptObject
{
public:
    explicit Grid(std::vector<unsigned int> counts, VString name = "Grid") : counts(std::move(counts)), name(name) {}
    VString inq_opt_object_name() override { return name; }
    unsigned int inq_opt_no_params() override { return static_cast<unsigned int>(counts.size()); }
    // Parameter i is named p followed by i and runs from 1 to counts[i] in steps of 1, starting at
    // 1, so counts {2, 3} give p0 in 1..2 and p1 in 1..3. The slots of opt_params are indexed, not
    // added, so the vector must already hold one per count when this is called.
    bool register_opt_parameters() override
    {
        for (size_t i = 0; i < counts.size(); ++i)
            opt_params[i].initialise(VString::format("p%d", static_cast<int>(i)), 1.0,
                                     static_cast<double>(counts[i]), 1.0, 1.0);
        return true;
    }
    // Reads each parameter back as an int, which loses nothing because the ranges hold whole
    // numbers, and appends the combination to seen. Refused combinations are recorded too, since
    // the rule is asked about the entry added here.
    bool update_from_opt_parameters() override
    {
        std::vector<int> v;
        for (const VOptParam& p : opt_params) {
            int x = 0;
            p.inq_current_val(&x);
            v.push_back(x);
        }
        seen.push_back(v);
        return true;
    }
    // Judges the combination recorded last, so update_from_opt_parameters must have run first;
    // with seen empty, back() would be undefined.
    bool inq_opt_parameter_set_valid() override { return accept(seen.back()); }

    std::vector<unsigned int> counts;
    VString name;
    std::vector<std::vector<int>> seen;
    // Accepts everything until a test replaces it. A rule may also look at the size of seen,
    // because the combination being judged is already in it.
    std::function<bool(const std::vector<int>&)> accept = [](const std::vector<int>&) { return true; };
};

class VOptControlSearch : public testing::Test
{
protected:
    // Declared before cwd and so destroyed after it: the folder object outlives the object that
    // works inside it.
    kytest::ScratchDir dir;
    std::unique_ptr<visiontest::WorkingDirectory> cwd;
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        cwd = std::make_unique<visiontest::WorkingDirectory>(dir.path());
        // Both generators get a fixed seed before each test, so the methods that draw at random
        // repeat the same walk on every run.
        std::srand(3);
        VSRand(3);
    }
    // Full paths of the search logs in the scratch folder. An empty result is a valid answer and
    // shows that nothing was written there.
    std::vector<std::string> logs() const
    {
        std::vector<std::string> out;
        for (const QString& f : QDir(QString::fromStdString(dir.path())).entryList({"OLog_*.txt"}, QDir::Files))
            out.push_back(dir.file(f.toStdString()));
        return out;
    }
};

// A file that cannot be opened yields an empty string and no error, so a missing log shows up as a
// failed text comparison.
std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

VString property(const VXmlNode& node, const char* name)
{
    VString v;
    node.inq_prop_val(name, &v);
    return v;
}

// The controller's element, placed in a document of its own where it reads.
VXmlNode written(const VOptControl& c, VXmlDoc& doc)
{
    // The element is created with the same document that then takes it as root. The caller owns
    // that document and keeps it alive while reading the returned node.
    doc.set_root(c.write_to_xml(doc));
    return doc.inq_root();
}

// Keeps the parsed document beside its root node, so the node can be used for as long as this
// object lives. The result of load_data is not looked at, so the text must be well formed.
struct Readable {
    VXmlDoc doc;
    VXmlNode node;
    explicit Readable(const std::string& text)
    {
        doc.load_data(text.data(), text.size());
        node = doc.inq_root();
    }
};

}  // namespace

TEST_F(VOptControlSearch, ControllerXmlFormAndDefaults)
{
    VOptControl c;
    VXmlDoc doc;
    const VXmlNode node = written(c, doc);
    EXPECT_EQ(node.inq_name(), VString("optimiser"));
    EXPECT_EQ(property(node, "method"), VString("climb_init"));
    EXPECT_EQ(property(node, "max_iterations"), VString("10000"));

    // Each text stands for a kind and a start flag: sa and sa_init share a kind and differ in the
    // flag, as do climb and climb_init.
    const struct {
        const char* text;
        VOptControl::method_t kind;
        bool from_initial;
    } methods[] = {{"brute", VOptControl::BRUTE, false},   {"sa", VOptControl::SIM_ANN, false},
                   {"sa_init", VOptControl::SIM_ANN, true}, {"random", VOptControl::RANDOM, false},
                   {"climb", VOptControl::CLIMB, false},    {"climb_init", VOptControl::CLIMB, true},
                   {"const", VOptControl::CONST, false}};
    for (const auto& m : methods) {
        SCOPED_TRACE(m.text);
        // A new controller for each row, so nothing read for the row before can satisfy the
        // checks. The limit 77 differs from the default 10000, which proves it came from the
        // element.
        VOptControl r;
        const Readable x(std::string("<optimiser method=\"") + m.text + "\" max_iterations=\"77\"/>");
        EXPECT_TRUE(r.read_from_xml(x.node));
        EXPECT_EQ(r.inq_method(), m.kind);
        EXPECT_EQ(r.inq_start_from_initial_values(), m.from_initial);
        EXPECT_EQ(r.inq_max_iterations(), 77u);
        // Written back the same.
        VXmlDoc d;
        EXPECT_EQ(property(written(r, d), "method"), VString(m.text));
    }
    // Only annealing and climbing carry the start flag.
    VOptControl b;
    b.set_method(VOptControl::BRUTE, true);
    VXmlDoc d;
    EXPECT_EQ(property(written(b, d), "method"), VString("brute"));

    Messages msg;
    VOptControl bad;
    // Reading is not all or nothing: the unknown method makes the call fail, yet the limit 12 is
    // still taken over.
    const Readable unknown("<optimiser method=\"annealing\" max_iterations=\"12\"/>");
    EXPECT_FALSE(bad.read_from_xml(unknown.node));
    EXPECT_EQ(bad.inq_max_iterations(), 12u);
    EXPECT_FALSE(bad.inq_start_from_initial_values());
    // A root with another name is refused before its attributes count: the limit stays 12 and does
    // not become 5, although brute is a known method.
    const Readable other("<optimizer method=\"brute\" max_iterations=\"5\"/>");
    EXPECT_FALSE(bad.read_from_xml(other.node));
    EXPECT_EQ(bad.inq_max_iterations(), 12u);
    EXPECT_EQ(msg.count(), 2u);
    EXPECT_TRUE(msg.has("VOptControl::read_from_xml -- could not read the method type\n"));
    // A missing limit keeps the one held.
    const Readable no_limit("<optimiser method=\"random\"/>");
    EXPECT_TRUE(bad.read_from_xml(no_limit.node));
    EXPECT_EQ(bad.inq_max_iterations(), 12u);
}

TEST_F(VOptControlSearch, SaveAndLoadReportWhatTheyRead)
{
    VOptControl c;
    // Kind and limit both differ from a new controller's climb_init and 10000, so a load that
    // changed nothing would be caught.
    c.set_method(VOptControl::SIM_ANN, true);
    c.set_max_iterations(321);
    const std::string path = dir.file("search.xml");
    EXPECT_TRUE(c.save(VString(path.c_str())));
    VOptControl r;
    EXPECT_TRUE(r.load(VString(path.c_str())));
    EXPECT_EQ(r.inq_method(), VOptControl::SIM_ANN);
    EXPECT_TRUE(r.inq_start_from_initial_values());
    EXPECT_EQ(r.inq_max_iterations(), 321u);

    Messages msg;
    EXPECT_FALSE(r.load(VString(dir.file("missing.xml").c_str())));
    EXPECT_TRUE(msg.has("VOptControl::LoadVOptControl - Could not load Xml document"));
    // A document whose root is something else loads, but is no search.
    {
        // The stream is a temporary, destroyed at the end of the statement, so the text is flushed
        // and the file closed before load opens it.
        std::ofstream(dir.file("other.xml")) << "<component name=\"pca\"/>";
    }
    EXPECT_FALSE(r.load(VString(dir.file("other.xml").c_str())));
    EXPECT_TRUE(msg.has("VOptControl::read_from_xml -- could not read the method type\n"));
    // Saving does not create missing folders; it reports failure.
    EXPECT_FALSE(c.save(VString(dir.file("no/such/folder/search.xml").c_str())));
}

TEST_F(VOptControlSearch, BruteForceVisitsEveryStateInOdometerOrderAndLogsThem)
{
    auto g = std::make_shared<Grid>(std::vector<unsigned int>{2, 3});
    VOptControl c;
    c.set_method(VOptControl::BRUTE, false);
    ASSERT_TRUE(c.add_opt_object(g));
    EXPECT_EQ(c.inq_no_objects(), 1u);
    // The first state has to be requested before any score is handed in, and it counts as
    // iteration 1.
    ASSERT_TRUE(c.inq_first_state());
    EXPECT_EQ(c.inq_iteration(), 1u);
    double fitness = 0.0;
    int steps = 0;
    // Each call scores the state currently held and then moves on. The calls pass 1 to 6: 1
    // belongs to (1, 1), 2 to (1, 2) and 6 to (2, 3), after which the sixth call returns false.
    // Six states therefore give five successful steps.
    while (c.inq_next_state(fitness += 1.0))
        ++steps;
    // The last parameter turns fastest. The failing final call does not update the object again,
    // so there are six entries and not seven.
    const std::vector<std::vector<int>> order = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}};
    EXPECT_EQ(g->seen, order);
    EXPECT_EQ(steps, 5);
    // The last, best state: (2, 3) with fitness 6.
    const VOptMethodBase* m = c.inq_opt_method();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->inq_finished());
    EXPECT_EQ(m->best_fitness(), 6.0);
    EXPECT_EQ(m->inq_best_state()[0], 2.0);
    EXPECT_EQ(m->inq_best_state()[1], 3.0);

    const std::vector<std::string> files = logs();
    ASSERT_EQ(files.size(), 1u);
    // The controller is still alive, so the rows must have reached the disk without waiting for
    // its destructor.
    const std::string text = read_text(files[0]);
    // With position 0, rfind tests the very beginning of the text, so the header has to come
    // first.
    EXPECT_EQ(text.rfind("p0\tp1\tFitness\n", 0), 0u) << text;
    EXPECT_NE(text.find("1.000000   2.000000   2.000000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("2.000000   3.000000   6.000000\n"), std::string::npos) << text;

    // The best state appended to a summary file, created with the header.
    VOptMethodBase* method = c.inq_opt_method();
    const VString best(dir.file("best.txt").c_str());
    // The first call creates the file and its header; the second finds the file there and appends
    // a row without another header.
    EXPECT_TRUE(method->log_best(best));
    EXPECT_TRUE(method->log_best(best));
    EXPECT_EQ(read_text(dir.file("best.txt")), "p0\tp1\tFitness\n2.000000   3.000000   6.000000\n"
                                                "2.000000   3.000000   6.000000\n");
}

// With a log folder set, the search's log goes there and the working
// directory gets nothing.
TEST_F(VOptControlSearch, LogsGoToTheLogFolderWhenOneIsSet)
{
    // A second scratch folder, apart from the working directory, so that both places can be
    // checked.
    kytest::ScratchDir folder;
    ASSERT_TRUE(folder.ok());
    auto g = std::make_shared<Grid>(std::vector<unsigned int>{2, 2});
    {
        // The log closes with the controller.
        VOptControl c;
        c.set_method(VOptControl::BRUTE, false);
        c.set_log_folder(VString(folder.path().c_str()));
        EXPECT_EQ(c.inq_log_folder(), VString(folder.path().c_str()));
        ASSERT_TRUE(c.add_opt_object(g));
        ASSERT_TRUE(c.inq_first_state());
        // The four states score 1 to 4 in turn, which makes the last row (2, 2) with 4.
        double fitness = 0.0;
        while (c.inq_next_state(fitness += 1.0))
            ;
    }
    EXPECT_TRUE(logs().empty());
    const QStringList there = QDir(QString::fromStdString(folder.path())).entryList({"OLog_*.txt"}, QDir::Files);
    ASSERT_EQ(there.size(), 1);
    const std::string text = read_text(folder.file(there[0].toStdString()));
    EXPECT_EQ(text.rfind("p0\tp1\tFitness\n", 0), 0u) << text;
    EXPECT_NE(text.find("2.000000   2.000000   4.000000\n"), std::string::npos) << text;
}

TEST_F(VOptControlSearch, BruteForceWalksEveryRefusedStateAndFails)
{
    auto g = std::make_shared<Grid>(std::vector<unsigned int>{2, 3});
    g->accept = [](const std::vector<int>&) { return false; };
    VOptControl c;
    c.set_method(VOptControl::BRUTE, false);
    c.add_opt_object(g);
    // Asking for the first state already searches on past refusals: the six combinations are tried
    // inside this one call before it gives up.
    EXPECT_FALSE(c.inq_first_state());
    EXPECT_EQ(g->seen.size(), 6u);

    // Refusals are skipped: only states with an odd sum are scored.
    auto h = std::make_shared<Grid>(std::vector<unsigned int>{2, 3});
    // (1, 1), (1, 3) and (2, 2) have even sums and are refused. The first call thus ends on (1,
    // 2), and each later call skips on to the next odd sum.
    h->accept = [](const std::vector<int>& v) { return (v[0] + v[1]) % 2 == 1; };
    VOptControl d;
    d.set_method(VOptControl::BRUTE, false);
    d.add_opt_object(h);
    ASSERT_TRUE(d.inq_first_state());
    // Refused states are in seen as well, but the accepted one is the last recorded when the call
    // returns, so back() is the state being scored.
    std::vector<std::vector<int>> scored = {h->seen.back()};
    while (d.inq_next_state(1.0))
        scored.push_back(h->seen.back());
    const std::vector<std::vector<int>> odd = {{1, 2}, {2, 1}, {2, 3}};
    EXPECT_EQ(scored, odd);
}

TEST_F(VOptControlSearch, EveryMethodEndsAtTheLimitWhenEveryStateIsRefused)
{
    for (VOptControl::method_t kind :
         {VOptControl::CLIMB, VOptControl::RANDOM, VOptControl::CONST, VOptControl::SIM_ANN, VOptControl::BRUTE}) {
        SCOPED_TRACE(kind);
        // 40 * 40 * 40 gives 64000 combinations, far above the limit, so even brute force stops
        // because of the limit and not because it runs out of states.
        auto g = std::make_shared<Grid>(std::vector<unsigned int>{40, 40, 40});
        g->accept = [](const std::vector<int>&) { return false; };
        VOptControl c;
        c.set_method(kind, kind == VOptControl::CLIMB);
        c.set_max_iterations(50);
        c.add_opt_object(g);
        EXPECT_FALSE(c.inq_first_state());
        // The counter stands at 1 for the first state tried and each refusal moves it on, so 49
        // refused states bring it to 50.
        EXPECT_EQ(c.inq_iteration(), 50u);
        EXPECT_EQ(g->seen.size(), 49u);
        // The reason for finishing is printed to standard output, so capturing must begin before
        // the call.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(c.finished());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Reached max iterations\n");

        // Accepted once, then refused: the next state runs out at the limit.
        auto h = std::make_shared<Grid>(std::vector<unsigned int>{40, 40, 40});
        // True for the first state alone, since update has already added the state being judged to
        // seen. The lambda holds a plain pointer to seen; holding the shared_ptr would make h own
        // itself and keep it from being freed.
        h->accept = [h_seen = &h->seen](const std::vector<int>&) { return h_seen->size() == 1; };
        VOptControl d;
        d.set_method(kind, false);
        d.set_max_iterations(30);
        d.add_opt_object(h);
        ASSERT_TRUE(d.inq_first_state());
        EXPECT_FALSE(d.inq_next_state(1.0));
        // Bounds in place of exact counts leave room for methods that differ by a step in how they
        // run out.
        EXPECT_GE(d.inq_iteration(), 30u);
        EXPECT_LE(h->seen.size(), 31u);
    }
}

TEST_F(VOptControlSearch, ObjectsAddedStoredAndCounted)
{
    VOptControl c;
    Messages msg;
    auto none = std::make_shared<Grid>(std::vector<unsigned int>{});
    // An object without parameters is accepted and given its name but takes up no place, so the
    // count stays 0 and the twenty objects below still fit.
    EXPECT_TRUE(c.add_opt_object(none));
    EXPECT_EQ(c.inq_no_objects(), 0u);
    EXPECT_EQ(none->opt_object_name, VString("Grid"));
    std::vector<std::shared_ptr<Grid>> held;
    for (int i = 0; i < 20; ++i) {
        held.push_back(std::make_shared<Grid>(std::vector<unsigned int>{2}, VString::format("g%d", i)));
        EXPECT_TRUE(c.add_opt_object(held.back()));
    }
    EXPECT_EQ(c.inq_no_objects(), 20u);
    EXPECT_EQ(held[7]->opt_object_name, VString("g7"));
    EXPECT_EQ(held[7]->no_opt_params, 1u);
    ASSERT_EQ(held[7]->opt_params.size(), 1u);
    EXPECT_EQ(held[7]->opt_params[0].inq_no_values(), 2u);
    auto extra = std::make_shared<Grid>(std::vector<unsigned int>{2});
    // The twenty places are taken, so both ways of adding refuse the next object.
    EXPECT_FALSE(c.add_opt_object(extra));
    EXPECT_FALSE(c.store_opt_object(extra));
    EXPECT_TRUE(msg.has("VOptControl::add_opt_object -- Too many optimisation objects already added"));
    EXPECT_TRUE(msg.has("VOptControl::store_opt_object -- maximum number of objects reached\n"));

    VOptControl e;
    std::weak_ptr<VOptObject> gone;
    {
        auto tmp = std::make_shared<Grid>(std::vector<unsigned int>{2});
        // The only owner goes at the closing brace, which leaves gone expired.
        gone = tmp;
    }
    EXPECT_FALSE(e.add_opt_object(gone));
    EXPECT_TRUE(msg.has("VOptControl::add_opt_object - could not acquire shared_ptr"));
    EXPECT_FALSE(e.inq_first_state());
    EXPECT_TRUE(msg.has("VOptObject::get_first - There are no objects to optimise"));

    // A stored object keeps the parameters it holds; two objects' variables
    // are laid end to end.
    auto a = std::make_shared<Grid>(std::vector<unsigned int>{3});
    a->opt_params.resize(1);
    // Registering the object would replace this with p0 running from 1 to 3. Storing it must leave
    // the name depth and its values 4, 5 and 6 alone.
    a->opt_params[0].initialise("depth", 4.0, 6.0, 1.0, 5.0);
    auto b = std::make_shared<Grid>(std::vector<unsigned int>{2, 2});
    VOptControl s;
    s.set_method(VOptControl::CLIMB, true);
    EXPECT_TRUE(s.store_opt_object(a));
    EXPECT_TRUE(s.add_opt_object(b));
    ASSERT_TRUE(s.inq_first_state());
    // One variable from a, then two from b, in the order the objects were given.
    ASSERT_EQ(s.inq_variables().size(), 3u);
    EXPECT_EQ(s.inq_variables()[0].name, VString("depth"));
    // Variables hold positions counted from 1, not values: 4, 5, 6 become 1 to 3, and position 2
    // is read back as 4 + (2 - 1) * 1 = 5.
    EXPECT_EQ(s.inq_variables()[0].max, 3.0);
    // Started from the initial values: depth 5 at position 2, the grid at 1.
    EXPECT_EQ(a->seen.back(), std::vector<int>{5});
    EXPECT_EQ(b->seen.back(), (std::vector<int>{1, 1}));

    Messages shown;
    s.display_current_params();
    bool found = false;
    for (const std::string& t : shown.texts())
        found = found || t.find("Object 0, Param 0, name = depth, val = 5.000000") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(VOptControlSearch, ClimbingFindsThePeakOfAConcaveScore)
{
    auto g = std::make_shared<Grid>(std::vector<unsigned int>{30, 30});
    VOptControl c;
    c.set_method(VOptControl::CLIMB, true);
    c.set_max_iterations(400);
    c.add_opt_object(g);
    ASSERT_TRUE(c.inq_first_state());
    // Highest at (21, 9), where it is 0, and -(400 + 64) = -464 at the start (1, 1). It reads the
    // combination recorded last, which is the one the controller now holds, as no state is refused
    // here.
    auto score = [&] {
        const std::vector<int>& v = g->seen.back();
        return -double((v[0] - 21) * (v[0] - 21) + (v[1] - 9) * (v[1] - 9));
    };
    // The peak is 20 + 8 = 28 single steps from the start, and 400 iterations leave room for moves
    // that are taken back. The body checks that no step leaves 1 to 30.
    while (!c.finished() && c.inq_next_state(score()))
        for (int x : g->seen.back()) {
            ASSERT_GE(x, 1);
            ASSERT_LE(x, 30);
        }
    const VOptMethodBase* m = c.inq_opt_method();
    // An exact comparison works because the score is made of whole numbers; at the peak it is
    // -0.0, which equals 0.0.
    EXPECT_EQ(m->best_fitness(), 0.0);
    EXPECT_EQ(m->inq_best_state()[0], 21.0);
    EXPECT_EQ(m->inq_best_state()[1], 9.0);
}

TEST_F(VOptControlSearch, AnnealingCoolsForAThousandStepsAndKeepsTheBest)
{
    auto g = std::make_shared<Grid>(std::vector<unsigned int>{12, 12, 12});
    VOptControl c;
    c.set_method(VOptControl::SIM_ANN, false);
    // No limit is set: the default of 10000 lies well above the length of the cooling, so the
    // temperature ends this search.
    c.add_opt_object(g);
    ASSERT_TRUE(c.inq_first_state());
    int steps = 0;
    auto score = [&] {
        const std::vector<int>& v = g->seen.back();
        return 100.0 - std::abs(v[0] - 4) - std::abs(v[1] - 10) - std::abs(v[2] - 7);
    };
    while (c.inq_next_state(score()))
        ++steps;
    // The temperature falls by 0.001 from 1: 999 neighbours, then done.
    EXPECT_GE(steps, 998);
    // Repeated subtraction of 0.001 gathers rounding error, so the count may be off by one either
    // way.
    EXPECT_LE(steps, 1000);
    // The cast reaches what annealing has beyond the base class and proves that the controller
    // built this kind.
    auto* sa = dynamic_cast<VOptMethodSimAnn*>(c.inq_opt_method());
    ASSERT_NE(sa, nullptr);
    EXPECT_EQ(sa->progress(), 100);
    // 97 allows a distance of up to 3 steps in total from the peak (4, 10, 7).
    EXPECT_GE(sa->best_fitness(), 97.0);
    EXPECT_EQ(sa->inq_probability(sa->inq_accepted_fitness() + 1.0), 1.0);
}

TEST_F(VOptControlSearch, MethodsOnTheirOwn)
{
    // a has 4 values, b has 5 (0 to 1 in quarters) and c has 3. c is marked as not quantitative,
    // which matters for climbing below.
    std::vector<VOptMethodBase::Variable> v(3);
    v[0].set("a", 1, 4, 1, true);
    v[1].set("b", 0, 1, 0.25, true);
    v[2].set("c", 1, 3, 1, false);

    VOptMethodBrute brute(v.data(), 3, VString());
    EXPECT_FALSE(brute.inq_log_open());
    EXPECT_EQ(brute.inq_next_state(1.0), nullptr);  // not started
    // Without given positions, brute force starts at each variable's minimum.
    const double* s = brute.inq_first_state(nullptr);
    EXPECT_EQ(s[0], 1.0);
    EXPECT_EQ(s[1], 0.0);
    EXPECT_EQ(brute.progress(), 0);
    int states = 1;
    while ((s = brute.inq_next_state(0.0)) != nullptr) {
        ++states;
        // a turns slowest and keeps its value for 5 * 3 = 15 states, so state 31 is the first with
        // a = 3; 67 is (3 - 1) / (4 - 1) in percent, rounded.
        if (states == 31) {
            EXPECT_EQ(brute.progress(), 67);  // a = 3
        }
    }
    EXPECT_EQ(states, 4 * 5 * 3);

    // Random draws stay on the grid of each variable.
    for (int run = 0; run < 2; ++run) {
        std::unique_ptr<VOptMethodBase> m;
        if (run == 0)
            m = std::make_unique<VOptMethodRandom>(v.data(), 3, VString());
        else
            m = std::make_unique<VOptMethodConst>(v.data(), 3, VString());
        const double* x = m->inq_first_state(nullptr);
        // A copy, because the returned pointer may show other values after the next call.
        const std::vector<double> first(x, x + 3);
        bool moved = false;
        for (int i = 0; i < 200; ++i) {
            x = m->inq_next_state(0.0);
            ASSERT_NE(x, nullptr);
            for (int k = 0; k < 3; ++k) {
                // A whole number of steps from the minimum puts the value on the grid, such as
                // 0.75 / 0.25 = 3 for b. Quarters are exact in binary, so no tolerance is needed.
                const double steps = (x[k] - v[k].min) / v[k].step;
                EXPECT_EQ(steps, std::floor(steps));
                EXPECT_GE(x[k], v[k].min);
                EXPECT_LE(x[k], v[k].max);
            }
            moved = moved || std::vector<double>(x, x + 3) != first;
        }
        // The random method has to leave its first state at least once in 200 draws; the constant
        // one has to stay on it.
        EXPECT_EQ(moved, run == 0);
    }

    // Climbing from given positions changes one variable by one step.
    VOptMethodClimb climb(v.data(), 3, VString());
    const double start[3] = {2, 0.5, 2};
    const double* x = climb.inq_first_state(start);
    EXPECT_EQ(std::vector<double>(x, x + 3), std::vector<double>(start, start + 3));
    for (int i = 0; i < 100; ++i) {
        const std::vector<double> before(climb.inq_current_state(), climb.inq_current_state() + 3);
        x = climb.inq_next_state(1.0);  // never below the best: nothing undone
        int changed = 0;
        for (int k = 0; k < 3; ++k)
            if (x[k] != before[k]) {
                ++changed;
                // c may change by more than one step, so the length of the change is checked for a
                // and b.
                if (v[k].quantitative) {
                    EXPECT_DOUBLE_EQ(std::fabs(x[k] - before[k]), v[k].step);
                }
            }
        EXPECT_LE(changed, 1);
    }
    // A worse score puts the last change back.
    const std::vector<double> before(climb.inq_current_state(), climb.inq_current_state() + 3);
    // This call moves from before to a neighbour. The next one scores that neighbour at -5, so the
    // change is undone and a new one made from before. Without the undo, two changes could add up
    // to two differing variables.
    climb.inq_next_state(1.0);
    x = climb.inq_next_state(-5.0);
    int differs_from_before = 0;
    for (int k = 0; k < 3; ++k)
        differs_from_before += x[k] != before[k];
    EXPECT_LE(differs_from_before, 1);

    // A variable without a second value never moves and never stalls.
    std::vector<VOptMethodBase::Variable> one(1);
    one[0].set("only", 1, 1, 1, true);
    VOptMethodClimb stuck(one.data(), 1, VString());
    stuck.inq_first_state(nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stuck.inq_next_state(1.0)[0], 1.0);

    // The annealing probability.
    VOptMethodSimAnn sa(v.data(), 3, VString());
    sa.inq_first_state(nullptr);
    EXPECT_EQ(sa.inq_temperature(), 1.0);
    // A loss is accepted with exp(change / temperature). The numbers fit an accepted fitness of 0
    // before any score is given: at temperature 1, -2 gives exp(-2), about 0.135, while a gain
    // gives 1.
    EXPECT_DOUBLE_EQ(sa.inq_probability(-2.0), std::exp(-2.0));
    EXPECT_EQ(sa.inq_probability(3.0), 1.0);
    // Annealing without given positions may start anywhere in the ranges, so bounds are checked
    // and not values.
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(sa.inq_current_state()[k], v[k].min);
        EXPECT_LE(sa.inq_current_state()[k], v[k].max);
    }
}
