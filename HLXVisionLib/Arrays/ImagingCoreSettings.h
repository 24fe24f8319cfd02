// ImagingCoreSettings: the process-wide thread count of the OpenMP loops of
// the retouch pixel processing and the photo filters, read once from
// omp_get_max_threads() at start-up and limited to 64.
#pragma once

namespace HLXVisionLib {

class ImagingCoreSettings
{
public:
    ImagingCoreSettings();
    ~ImagingCoreSettings();

    int inq_n_threads() const { return n_threads; }

    static const ImagingCoreSettings s_settings;

private:
    int n_threads;
};

}  // namespace HLXVisionLib
