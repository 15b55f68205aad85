#include "acquisition/LiveReadout.h"

#include "base/ElapsedTime.h"
#include "base/NumberText.h"
#include "platform/DrawingSurface.h"

#include <cmath>

namespace keln {

ReadoutTexts readoutTexts(const DerivedSample& sample, float elapsedSeconds) {
    ReadoutTexts texts;
    for (int k = 0; k < 12; ++k)
        texts[k] = formatMeasured(k == sample::P ? sample[k] : std::fabs(sample[k]));
    const ElapsedSplit split = splitElapsed(elapsedSeconds);
    texts[12] = formatPrinted(static_cast<float>(split.hours));
    texts[13] = formatPrinted(split.minutes);
    texts[14] = formatPrinted(split.seconds);
    return texts;
}

void drawReadout(const std::array<DrawingSurface*, kReadoutBoxCount>& boxes, const ReadoutTexts& texts) {
    for (int k = 0; k < kReadoutBoxCount; ++k) {
        boxes[k]->clear();
        boxes[k]->printFitted(texts[k]);
    }
}

} // namespace keln
