// AutoColorBalance: the background's automatic colour balance, driven by two
// background sliders (25: green-magenta a, 26: blue-yellow b). It answers
// three channel ratios, red, green, blue:
//   1 / (F G), F, G / F   with G = 2^(a / 4), F = 2^(b / 4),
// the gains the background adjustments form from the same two values. The
// ratios multiply to 1 / F, so b alone moves the brightness and a alone the
// hue. Before the first update both values are 0 and every ratio is 1.
#pragma once

class AutoColorBalance
{
public:
    AutoColorBalance() = default;

    // Non-finite values count as 0 (with a warning); values are held within
    // +-1000.
    void update(double a, double b);
    // Ratio i (0 red, 1 green, 2 blue) of set j; only set 0 exists. Outside
    // those, 1 with a warning.
    double inq_value(int i, int j) const;

private:
    double ratios[3] = {1.0, 1.0, 1.0};
};
