// The verdict's JSON read back by a real JSON parser.
#include "motor/EconomicEvaluation.h"
#include "recording/RecordingFile.h"
#include "support/RecordingFixture.h"
#include "tools/CliRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace keln {
namespace {

const MotorParameters kMotor{4, 18.5f, 35.9f, 91, 11.0f, 0.59f, 380};

QJsonDocument parsed(const std::string& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << text;
    return document;
}

TEST(VerdictJson, OneObjectOrAnArrayOfThem) {
    test::TempDir dir;
    // A name that needs escaping in JSON.
    const auto odd = dir / "run \"7\"\\a.KLN";
    std::vector<RawFrame> samples;
    for (float p : {10.0f, 12.0f, 0.2f, -1.0f})
        samples.push_back({80, 400, p, 0, 0, 0, 0, 0, 0});
    test::writeRecording(odd, kMotor, samples, 4);
    MotorParameters incomplete = kMotor;
    incomplete.ratedEfficiency = 0;
    test::writeRecording(dir / "nodata.KLN", incomplete, samples, 4);

    const test::CliResult one = test::runCli({"verdict", odd.string(), "--format", "json"});
    ASSERT_EQ(one.status, 0) << one.err;
    const QJsonObject object = parsed(one.out).object();
    RecordingReader reader;
    ASSERT_TRUE(reader.open(odd));
    const EconomicVerdict v = evaluateRecordingEconomics(reader, {});
    ASSERT_TRUE(v.zone);
    EXPECT_EQ(object["file"].toString().toStdString(), odd.string());
    EXPECT_EQ(object["verdict"].toString().toStdString(), loadZoneKey(*v.zone));
    EXPECT_EQ(object["zone"].toString().toStdString(), loadZoneName(*v.zone));
    EXPECT_EQ(object["beta_JJ"].toDouble(), v.motor->comprehensiveEconomicLoadRate);
    EXPECT_EQ(object["general_zone_from"].toDouble(), v.motor->generalLowerLoadRate);
    EXPECT_EQ(object["running_pct"].toDouble(), 50);
    EXPECT_EQ(object["generating_pct"].toDouble(), 25);
    EXPECT_EQ(object["yearly_energy_kWh"].toDouble(), v.recording.yearlyEnergyKwh);
    EXPECT_EQ(object["missing_data"].toArray().size(), 0);

    const test::CliResult two =
        test::runCli({"verdict", (dir / "nodata.KLN").string(), odd.string(), "--format", "json"});
    ASSERT_EQ(two.status, 0) << two.err;
    const QJsonArray array = parsed(two.out).array();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject none = array[0].toObject();
    EXPECT_EQ(none["verdict"].toString(), "no_verdict");
    EXPECT_EQ(none["reason"].toString(), QString::fromUtf8("缺少电机参数：额定效率"));
    EXPECT_EQ(none["missing_data"].toArray(), QJsonArray{QString::fromUtf8("额定效率")});
    EXPECT_TRUE(none["beta_JJ"].isNull());
    EXPECT_TRUE(none["efficiency_tolerance"].isNull()); // it would follow the rated power
    EXPECT_EQ(array[1].toObject(), object);
}

} // namespace
} // namespace keln
