/*
 * Finds a motor's operating point from its input power under a loss model that grows with the
 * square of the load. ratedLossOf gives the loss at rated load, and motorOperatingPoint solves for
 * the load rate at one input. motorOperatingPoints does the same over an array, with a lane kernel
 * of the requested width or a scalar loop. MotorUnderTest::operatingPointsAt feeds its stored
 * figures and rated loss into it.
 */
#include "motor/MotorModel.h"

#include "base/DoubleLanes.h"

#include <cmath>
#include <cstddef>

namespace keln {

float ratedLossOf(const MotorParameters& motor) {
    // With efficiency 90 and 10 kW rated power, (100 / 90 - 1) x 10 gives about 1.11 kW.
    return static_cast<float>((100.0 / motor.ratedEfficiency - 1.0) * motor.ratedPower);
}

MotorOperatingPoint motorOperatingPoint(float p1, float pn, float p0, float ratedLoss) {
    // With load rate x, the model is a x^2 + pn x - c = 0, whose positive root is (sqrt(pn^2/4 + c
    // a) - pn/2) / a. With pn 10, p0 0.5, rated loss 1.5 and p1 11.5: a = 1, c = 11, sqrt(36) = 6
    // and x = 1, giving 100%, 10 kW and efficiency about 86.96.
    const float a = ratedLoss - p0;
    const double b = static_cast<double>(pn) * pn / 4.0;
    const float c = p1 - p0;
    // c x a is rounded to float before being widened and added to b; moving any float rounding in
    // this function changes the bits of the results.
    const float ca = c * a;
    const double radicand = static_cast<double>(ca) + b;
    // The negated comparisons also send NaN inputs to the all-zero point.
    if (!(a > 0) || !(p1 > 0) || !(radicand >= 0)) return {};
    const double r = std::sqrt(radicand);
    const float halfPn = pn / 2.0f;

    MotorOperatingPoint point;
    point.loadRate = static_cast<float>((r - halfPn) / a * 100.0);
    point.outputPower = static_cast<float>(static_cast<double>(point.loadRate) / 100.0 * pn);
    point.efficiency = static_cast<float>(static_cast<double>(point.outputPower) / p1 * 100.0);
    if (!std::isfinite(point.loadRate) || !std::isfinite(point.outputPower) ||
        !std::isfinite(point.efficiency))
        return {};
    return point;
}

namespace {
// The include expands the kernel in this file under this name, giving the operatingPointsTwoLanes,
// FourLanes and EightLanes functions called below.
#define KELN_LANE_KERNEL "motor/OperatingPointLanes.inc"
#define KELN_LANE_NAME operatingPoints
#include "base/EveryLaneWidth.inc"
} // namespace

void motorOperatingPoints(const float* inputPowerKw, std::size_t count, float ratedPowerKw, float noLoadPowerKw,
                          float ratedLossKw, MotorOperatingPoint* points, int laneCount) {
    // A width of 1, or one not compiled in, falls to the scalar loop.
    switch (lanes::compiledLaneCount(laneCount)) {
#ifdef KELN_AVX512_LANES
    case 8:
        operatingPointsEightLanes(inputPowerKw, count, ratedPowerKw, noLoadPowerKw, ratedLossKw, points);
        return;
#endif
#ifdef KELN_AVX_LANES
    case 4:
        operatingPointsFourLanes(inputPowerKw, count, ratedPowerKw, noLoadPowerKw, ratedLossKw, points);
        return;
#endif
#ifdef KELN_DOUBLE_LANES
    case 2:
        operatingPointsTwoLanes(inputPowerKw, count, ratedPowerKw, noLoadPowerKw, ratedLossKw, points);
        return;
#endif
    default:
        for (std::size_t i = 0; i < count; ++i)
            points[i] = motorOperatingPoint(inputPowerKw[i], ratedPowerKw, noLoadPowerKw, ratedLossKw);
    }
}

void MotorUnderTest::operatingPointsAt(const float* inputPowerKw, std::size_t count,
                                       MotorOperatingPoint* points) const {
    motorOperatingPoints(inputPowerKw, count, parameters.ratedPower, parameters.noLoadPower, ratedLoss, points,
                         lanes::laneCount());
}

} // namespace keln
