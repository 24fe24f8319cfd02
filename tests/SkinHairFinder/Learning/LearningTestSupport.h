// Helpers of the learning-layer tests: a warning recorder and readers of the
// committed reference files (data/, made by make_learning_references.py).
#pragma once

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "tests/TestSupport.h"

#include <fstream>
#include <string>
#include <vector>

namespace learningtest {

// Records every warning while alive; restores the previous sink afterwards.
class Warnings : public ZProgramErrorOutput
{
public:
    // The initialiser reads the current sink before the body replaces it, so the destructor can
    // put it back. Recorders must end in reverse order of creation, or a sink that is already gone
    // may be reinstalled.
    Warnings() : previous(ZProgramErrorOutput::inq_output()) { ZProgramErrorOutput::set_output(this); }
    ~Warnings() override { ZProgramErrorOutput::set_output(previous); }
    // A copy's destructor would restore the previous sink while the original is still recording.
    Warnings(const Warnings&) = delete;
    Warnings& operator=(const Warnings&) = delete;

    // Keeps the message whole, trailing newline included, so tests can compare complete texts.
    int warn_impl(const ZUString& t, const char*, int) override
    {
        std::string s;
        for (int i = 0; i < t.inq_nchars(); ++i)
            s += char(t.inq_char_at(i));
        texts.push_back(s);
        return 0;
    }
    // Fatal messages land in the same list and are counted with the warnings.
    int fatal_impl(const ZUString& t, const char* f, int l) override { return warn_impl(t, f, l); }

    int count() const { return int(texts.size()); }
    // How many warnings contain the text.
    int count(const std::string& part) const
    {
        // A text counts once however often it contains the part; an empty part matches every
        // recorded text.
        int c = 0;
        for (const std::string& s : texts)
            if (s.find(part) != std::string::npos)
                ++c;
        return c;
    }

    std::vector<std::string> texts;

private:
    ZProgramErrorOutput* previous;
};

inline std::string data_file(const std::string& name)
{
    return kytest::source_dir() + "/tests/SkinHairFinder/Learning/data/" + name;
}

struct FlowGraphCase {
    int n = 0;
    double value = 0.0;  // the minimum cut networkx found
    std::vector<double> source, sink;
    struct Pair {
        int u, v;
        double c_uv, c_vu;
    };
    std::vector<Pair> pairs;
};

inline std::vector<FlowGraphCase> read_flow_graphs()
{
    std::vector<FlowGraphCase> graphs;
    std::ifstream in(data_file("maxflow_graphs.txt"));
    int count = 0;
    in >> count;
    // A missing file leaves count at 0 and gives an empty list; a file cut short gives just the
    // graphs read whole.
    for (int g = 0; g < count && in; ++g) {
        FlowGraphCase c;
        int no_pairs = 0;
        in >> c.n >> no_pairs >> c.value;
        c.source.resize(size_t(c.n));
        c.sink.resize(size_t(c.n));
        for (int u = 0; u < c.n; ++u)
            in >> c.source[size_t(u)] >> c.sink[size_t(u)];
        c.pairs.resize(size_t(no_pairs));
        for (FlowGraphCase::Pair& p : c.pairs)
            in >> p.u >> p.v >> p.c_uv >> p.c_vu;
        // A failed stream stays failed, so a partly read graph is dropped and the loop ends.
        if (in)
            graphs.push_back(c);
    }
    return graphs;
}

struct LogisticData {
    int n = 0, f = 0, k = 0;
    std::vector<std::vector<double>> x;
    std::vector<int> y;
    std::vector<double> w;
    std::vector<double> mean, std;
    // Without and with the weights: scikit-learn's mean (weighted) log loss,
    // parameters (against the last class) and probabilities per row; then
    // scipy's minimum of the objective with the bias penalised, parameters
    // and probabilities.
    double loss[2] = {0.0, 0.0};
    std::vector<double> sk_theta[2], theta[2];
    std::vector<std::vector<double>> p[2], q[2];
};

inline LogisticData read_logistic_data()
{
    LogisticData d;
    std::ifstream in(data_file("logistic_data.txt"));
    in >> d.n >> d.f >> d.k;
    // The sizes are bounded before they drive the allocations below. A refused header returns the
    // default object, whose n is 0, and tests notice that by asserting the n they expect.
    if (!in || d.n <= 0 || d.f <= 0 || d.k <= 0 || d.n > 100000 || d.f > 1000 || d.k > 100)
        return LogisticData();
    d.x.assign(size_t(d.n), std::vector<double>(size_t(d.f)));
    d.y.resize(size_t(d.n));
    d.w.resize(size_t(d.n));
    for (int i = 0; i < d.n; ++i) {
        in >> d.y[size_t(i)] >> d.w[size_t(i)];
        for (double& v : d.x[size_t(i)])
            in >> v;
    }
    d.mean.resize(size_t(d.f));
    d.std.resize(size_t(d.f));
    for (double& v : d.mean)
        in >> v;
    for (double& v : d.std)
        in >> v;
    // One block of f weights and a bias for every class but the last, which has no parameters.
    // With f = 2 and k = 3 that is 3 * 2 = 6 values.
    const size_t dim = size_t(d.f + 1) * size_t(d.k - 1);
    // Index 0 is the unweighted run, 1 the weighted one. The values carry no labels, so this
    // reading order must match the file exactly.
    for (int s = 0; s < 2; ++s) {
        in >> d.loss[s];
        d.sk_theta[s].resize(dim);
        for (double& v : d.sk_theta[s])
            in >> v;
        d.p[s].assign(size_t(d.n), std::vector<double>(size_t(d.k)));
        for (std::vector<double>& row : d.p[s])
            for (double& v : row)
                in >> v;
        d.theta[s].resize(dim);
        for (double& v : d.theta[s])
            in >> v;
        d.q[s].assign(size_t(d.n), std::vector<double>(size_t(d.k)));
        for (std::vector<double>& row : d.q[s])
            for (double& v : row)
                in >> v;
    }
    // One check at the end covers the reads above, because the error state persists.
    if (!in)
        return LogisticData();
    return d;
}

}  // namespace learningtest
