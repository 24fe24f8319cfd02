// WarpGrid: a 17 x 17 x 17 colour lookup lattice that carries a set of old
// swatch colours to new ones and everything between them smoothly.
//
// Node (i, j, k), each index 0..16, sits at blue 16 i, green 16 j, red 16 k;
// its values start at ((i * 17 + j) * 17 + k) * no_components. Components
// 0..2 are offsets in 8-bit levels for blue, green and red; the fourth of a
// four-component grid is an alpha factor, 255 meaning unchanged. gain holds
// the blue, green, red gains in 8.8 fixed point (256 is 1). A new grid is
// the identity: every node 0, every gain 256.
//
// The kernels that push pixels through a grid are SwatchModel's
// (apply_warp_grid and its four kernels).
#pragma once

class ZShortVectorN;

class WarpGrid
{
public:
    static constexpr int lattice_size = 17;
    static constexpr int no_nodes = 17 * 17 * 17;

    // components: 3 (colour) or 4 (colour and alpha factor); any other
    // count warns and makes a three-component grid.
    explicit WarpGrid(int components);
    ~WarpGrid();
    WarpGrid(const WarpGrid&) = delete;
    WarpGrid& operator=(const WarpGrid&) = delete;

    // Gains and lattice from new_swatches (no_components values per swatch)
    // and old_swatches (blue, green, red per swatch, at least as many
    // swatches). Without a swatch, or with too few old swatches, warns and
    // leaves the identity.
    void calc(const ZShortVectorN& new_swatches, const ZShortVectorN& old_swatches);

    // Back to the identity.
    void reset();

    int inq_no_components() const { return no_components; }
    const short* inq_nodes() const { return nodes; }
    short* inq_nodes() { return nodes; }
    const short* inq_gain() const { return gain; }
    bool is_gained() const { return gain[0] != 256 || gain[1] != 256 || gain[2] != 256; }
    // Value of component c of node (i, j, k).
    short inq_node(int i, int j, int k, int c) const
    {
        return nodes[((i * lattice_size + j) * lattice_size + k) * no_components + c];
    }

private:
    void repair();

    short* nodes;
    short gain[3];
    int no_components;
};
