#pragma once

#include "motor/MotorLibraryCsv.h"
#include "platform/DataFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace keln::test {

// The three library files for rows, written into folder.
inline void writeMotorLibrary(const std::filesystem::path& folder, const std::vector<MotorLibraryRow>& rows) {
    MotorLibraryFiles files;
    std::string error;
    ASSERT_TRUE(buildMotorLibrary(rows, files, error)) << error;
    const DataFolder data(folder);
    std::ofstream(data.categoryFile(), std::ios::binary) << files.categories;
    std::ofstream(data.indexFile(), std::ios::binary) << files.index;
    std::ofstream(data.motorDataFile(), std::ios::binary) << files.data;
}

// A present motor of 8 kW, 4 poles, 380 V: 80 % efficient (rated loss 2 kW), no-load power
// 0.5 kW. At 4.875 kW input it runs at half load, 4 kW output, exactly.
inline MotorParameters adviceTestMotor() {
    return {4, 8, 18, 80, 6, 0.5f, 380};
}

// Two models that fit that motor's load and five that do not, by poles, by voltage (code
// 5000 is a 3000 V motor), by rated power too small for the load and above the present
// motor's, and by incomplete data. The values are exact in the library's 3-byte reals.
inline std::vector<MotorLibraryRow> adviceTestLibrary() {
    const char* category = "小型三相异步电动机（测试）";
    return {
        {category, "KA-112M-4", 5, {4, 5.5f, 11.5f, 87.5f, 4.5f, 0.25f, 0}},
        {category, "KA-132S-4", 6, {4, 7.5f, 15, 90, 4, 0.3125f, 0}},
        {category, "KA-112M-2", 7, {2, 5.5f, 11, 88, 3.5f, 0.25f, 0}},
        {category, "KH-355-4", 5000, {4, 5.5f, 1.5f, 88, 0.5f, 0.25f, 0}},
        {category, "KA-100L-4", 8, {4, 3, 6.8125f, 84, 3, 0.171875f, 0}},
        {category, "KA-160M-4", 9, {4, 11, 22.5f, 91, 8, 0.375f, 0}},
        {category, "KA-112X-4", 10, {4, 6, 12, 88, 4.5f, 0, 0}},
    };
}

} // namespace keln::test
