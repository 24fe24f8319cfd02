// BrightenInternalTyped<T>: the tone-curve operation for one sample type
// (unsigned char: tables of 256 entries; unsigned short: 65536), see
// BrightenInternal.
#pragma once

#include "ImagingCore/BrightenInternal.h"

#include <vector>

template <class T>
class BrightenInternalTyped : public BrightenInternal
{
public:
    explicit BrightenInternalTyped(int channels) : BrightenInternal(channels) {}

    void set_parameters(const double* p) override;
    void set_pivots(int red, int green, int blue) override;
    void measure(const ZGeneralPixelMap* source, const ZIntRect& rect, const ZGeneralPixelMap* mask,
                 const ZIntRect& mask_rect, double sums[3], long* count) const override;
    bool inq_tables_built() const override { return m_built; }
    int inq_table_entry(int c, int level) const override;
    int inq_maxval() const override { return int(sizeof(T) == 1 ? 255 : 65535); }

    // The unmasked apply: region of source through the tables to
    // destination at offset (both maps of T samples, one or four a pixel).
    void apply_tone_table(const ZGeneralPixelMap* source, const ZIntRect& rect, ZGeneralPixelMap* destination,
                          const ZIntVector2& offset) const;
    // The masked apply.
    void apply_masked(const ZGeneralPixelMap* source, const ZIntRect& rect, const ZGeneralPixelMap* mask,
                      const ZIntRect& mask_rect, ZGeneralPixelMap* destination, const ZIntVector2& offset) const;

private:
    std::vector<T> m_tables[3];
    int m_pivots[3] = {0, 0, 0};
    bool m_built = false;
    bool m_pivots_set = false;
    double m_parameters[no_parameters] = {};
};

extern template class BrightenInternalTyped<unsigned char>;
extern template class BrightenInternalTyped<unsigned short>;
