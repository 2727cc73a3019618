#pragma once
#include <array>
#include <span>
#include <vector>

// Two sources heard at two ears through four responses: ear k receives
// conv(left, h[k]) + conv(right, h[k + 2]), k = 0 left, 1 right, each ear as long as the longer
// of its two convolutions. The same result, to rounding, as four calls of `conv` added up, for
// a quarter of the transforms. left and right have the same length; every response holds at
// least one sample.
std::array<std::vector<double>, 2> crossConv(std::span<const double> left, std::span<const double> right,
                                             const std::array<std::span<const double>, 4>& h);
