#include "app/SettingsInput.h"

#include "base/NumberText.h"

#include <cmath>

namespace keln {

DurationSplit splitRunDuration(float d) {
    const float t = d / 3600.0f;
    const float hours = std::floor(t);
    const float p = 60.0f * (t - hours);
    const float minutes = std::floor(p);
    const float seconds = std::nearbyint(60.0f * (p - minutes)); // halves to even
    DurationSplit split{hours, static_cast<int>(minutes), static_cast<int>(seconds)};
    if (split.seconds == 60) {
        split.seconds = 0;
        ++split.minutes;
    }
    if (split.minutes == 60) {
        split.minutes = 0;
        split.hours += 1;
    }
    return split;
}

bool ratioInRange(double ratio) {
    return ratio > 0;
}

bool runDurationInRange(double seconds) {
    return seconds >= 0 && seconds <= kLongestRunDuration;
}

bool transformerFlagInRange(int flag) {
    return flag == 0 || flag == 1;
}

namespace {

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

SettingsInputCheck refuse(const char* box, const std::string& message) {
    SettingsInputCheck check;
    check.badBox = box;
    check.message = message + "\r\n请重新输入！";
    return check;
}

} // namespace

SettingsInputCheck checkSettingsInput(SettingsInput& input) {
    struct Ratio {
        const char* box;
        const char* name;
        const std::string& text;
    };
    const Ratio ratios[] = {{"Text4", "CT倍率", input.ctRatio}, {"Text5", "PT倍率", input.ptRatio}};
    float ratioValues[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::optional<float> value = parseReal(ratios[i].text);
        if (!value)
            return refuse(ratios[i].box,
                          std::string(ratios[i].name) + "“" + ratios[i].text + "”不是有效的数字！");
        ratioValues[i] = *value;
        if (!ratioInRange(ratioValues[i]))
            return refuse(ratios[i].box, std::string(ratios[i].name) + "必须大于 0！");
    }

    struct Part {
        const char* box;
        const char* name;
        std::string& text;
    };
    Part parts[] = {
        {"Text1", "时", input.hours}, {"Text2", "分", input.minutes}, {"Text3", "秒", input.seconds}};
    double partValues[3] = {};
    for (Part& part : parts) {
        if (isBlank(part.text)) part.text = "0";
    }
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> value = parseDecimal(parts[i].text);
        if (!value)
            return refuse(parts[i].box, std::string("累计时间的“") + parts[i].name + "”“" + parts[i].text +
                                            "”不是有效的数字！");
        partValues[i] = *value;
    }
    const double total = 3600.0 * partValues[0] + 60.0 * partValues[1] + partValues[2];
    if (!runDurationInRange(total))
        return refuse("Text1", total < 0 ? "累计时间不能为负数！" : "累计时间太长，最长 9999 小时！");

    SettingsInputCheck check;
    check.ok = true;
    check.ctRatio = ratioValues[0];
    check.ptRatio = ratioValues[1];
    check.runDuration = static_cast<float>(total);
    return check;
}

} // namespace keln
