import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"

TestCase {
    name: "KYBodyScaling"

    ApplicationProperties { id: properties }
    KYBodyScaling { id: scale; pixel_density: 4.0; qmlScaling: 1.0; screen_limit: 1.2 }

    function init() {
        scale.pixel_density = 4.0
        scale.qmlScaling = 1.0
        scale.screen_limit = 1.2
    }

    function test_object_name() {
        compare(scale.objectName, "qml_dpi")
    }

    // Ceiling of v × scale × density, never rounding to nearest.
    function test_scaled_value_data() {
        return [
            { tag: "exact", v: 10, expected: 40 },
            { tag: "just above", v: 10.01, expected: 41 },
            { tag: "just below half", v: 0.1, expected: 1 },
            { tag: "zero", v: 0, expected: 0 },
            { tag: "panel", v: 129.12, expected: 517 }
        ]
    }

    function test_scaled_value(data) {
        compare(scale.scaled_value(data.v), data.expected)
    }

    function test_scaled_property() {
        // 6.0 × 1.0 × 4.0
        compare(scale.scaled_property("CANVAS_BORDER_WIDTH"), 24)
        // 0.71 × 4 = 2.84 → 3
        compare(scale.scaled_property("SECTION_GAP_HEIGHT"), 3)
    }

    function test_range_bounds_data() {
        return [
            { tag: "screen above cap", limit: 2.0, upper: 1.3, lower: 0.5 },
            { tag: "screen below cap", limit: 1.2, upper: 1.2, lower: 0.5 },
            { tag: "small screen", limit: 0.8, upper: 0.8, lower: 0.4 }
        ]
    }

    function test_range_bounds(data) {
        scale.screen_limit = data.limit
        fuzzyCompare(scale.upper_bound, data.upper, 1e-12)
        fuzzyCompare(scale.lower_bound, data.lower, 1e-12)
    }

    // The slider's middle is the geometric mean of the range ("normal"),
    // its ends the bounds, and the two mappings invert each other.
    function test_logarithmic_slider() {
        var lo = scale.lower_bound
        var hi = scale.upper_bound
        fuzzyCompare(scale.slider_val_to_scaling(0.5), Math.sqrt(lo * hi), 1e-12)
        fuzzyCompare(scale.slider_val_to_scaling(0.0), lo, 1e-12)
        fuzzyCompare(scale.slider_val_to_scaling(1.0), hi, 1e-12)
        // Equal slider steps are equal ratios.
        var r1 = scale.slider_val_to_scaling(0.25) / scale.slider_val_to_scaling(0.0)
        var r2 = scale.slider_val_to_scaling(1.0) / scale.slider_val_to_scaling(0.75)
        fuzzyCompare(r1, r2, 1e-12)
        for (var s = 0; s <= 1.0; s += 0.125)
            fuzzyCompare(scale.scaling_to_slider_val(scale.slider_val_to_scaling(s)), s, 1e-12)
    }

    // A stored scale outside the range, or no number at all, is brought
    // into it, so no size collapses to 0.
    function test_clamped_scaling_data() {
        return [
            { tag: "zero", x: 0, expected: 0.5 },
            { tag: "negative", x: -3, expected: 0.5 },
            { tag: "NaN", x: NaN, expected: 0.5 },
            { tag: "huge", x: 1e300, expected: 1.2 },
            { tag: "infinite", x: Infinity, expected: 1.2 },
            { tag: "in range", x: 0.9, expected: 0.9 }
        ]
    }

    function test_clamped_scaling(data) {
        fuzzyCompare(scale.clamped_scaling(data.x), data.expected, 1e-12)
        scale.qmlScaling = data.x
        fuzzyCompare(scale.scaling, data.expected * 4.0, 1e-12)
        verify(scale.scaled_value(1) >= 2)
    }
}
