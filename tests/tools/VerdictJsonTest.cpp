// The verdict's JSON read back by a real JSON parser.
#include "motor/EconomicEvaluation.h"
#include "motor/TextEncoding.h"
#include "recording/RecordingFile.h"
#include "support/RecordingFixture.h"
#include "tools/CliRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace keln {
namespace {

// Every recording in these tests starts from this nameplate, and each extreme case below changes
// only the fields it names.
const MotorParameters kMotor{4, 18.5f, 35.9f, 91, 11.0f, 0.59f, 380};

// Records a non-fatal failure that shows the parser's message and the whole text, then still
// returns the document, so a broken output makes the field checks that follow fail too rather than
// ending the test.
QJsonDocument parsed(const std::string& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << text;
    return document;
}

TEST(VerdictJson, OneObjectOrAnArrayOfThem) {
    test::TempDir dir;
    // A name that needs escaping in JSON. Windows allows neither " nor \ in a file name;
    // there the \ between the folders of the path needs it.
#ifdef _WIN32
    const auto odd = dir / "run 7.KLN";
#else
    // The quote and the backslashes must be escaped in the JSON, and only reading the text back
    // with a real parser shows that they were.
    const auto odd = dir / "run \"7\"\\a.KLN";
#endif
    // Against these four samples the expected 50 % running and 25 % generating mean two and one
    // samples of the four.
    std::vector<RawFrame> samples;
    for (float p : {10.0f, 12.0f, 0.2f, -1.0f})
        samples.push_back({80, 400, p, 0, 0, 0, 0, 0, 0});
    test::writeRecording(odd, kMotor, samples, 4);
    // A rated efficiency of zero is treated as not given, so this file yields no verdict and that
    // field is listed as missing data.
    MotorParameters incomplete = kMotor;
    incomplete.ratedEfficiency = 0;
    test::writeRecording(dir / "nodata.KLN", incomplete, samples, 4);

    // With one file the output is a single object, not an array of one.
    const test::CliResult one = test::runCli({"verdict", odd.string(), "--format", "json"});
    ASSERT_EQ(one.status, 0) << one.err;
    const QJsonObject object = parsed(one.out).object();
    // The same recording is evaluated in-process with default settings, and the numbers are
    // compared with exact equality, so the JSON has to carry each double so that it reads back
    // unchanged.
    RecordingReader reader;
    ASSERT_TRUE(reader.open(odd));
    const EconomicVerdict v = evaluateRecordingEconomics(reader, {});
    // Asserted because the zone is dereferenced below.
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

    // Elements follow the order of the arguments, and the second one must equal the single-file
    // object exactly, so the output for a file does not change when it sits in a list.
    const test::CliResult two =
        test::runCli({"verdict", (dir / "nodata.KLN").string(), odd.string(), "--format", "json"});
    ASSERT_EQ(two.status, 0) << two.err;
    const QJsonArray array = parsed(two.out).array();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject none = array[0].toObject();
    EXPECT_EQ(none["verdict"].toString(), "no_verdict");
    EXPECT_EQ(none["reason"].toString(), QString::fromUtf8("缺少电机参数：额定效率"));
    EXPECT_EQ(none["missing_data"].toArray(), QJsonArray{QString::fromUtf8("额定效率")});
    // isNull holds only for a key present with a JSON null, so a figure that cannot be computed
    // must be written as null, not left out.
    EXPECT_TRUE(none["beta_JJ"].isNull());
    EXPECT_TRUE(none["efficiency_tolerance"].isNull()); // it would follow the rated power
    EXPECT_EQ(array[1].toObject(), object);
}

// Settings whose figures would overflow are refused; nameplates no motor can have give no
// verdict and say why; whatever is given, the output is JSON.
TEST(VerdictJson, ExtremeValues) {
    struct Case {
        const char* what;
        MotorParameters motor;
        std::vector<std::string> options;
        int status;                    // 2: refused before any evaluation
        std::vector<const char*> says; // in the reason, or on stderr when refused
    };
    // Copies kMotor, applies the change and returns the copy, so the shared nameplate is never
    // altered.
    auto motorWith = [](auto change) {
        MotorParameters m = kMotor;
        change(m);
        return m;
    };
    const Case cases[] = {
        {"price whose yearly cost overflows", kMotor, {"--price", "1e305"}, 2, {"电价"}},
        {"K_Q whose losses overflow", kMotor, {"--kq", "1e308"}, 2, {"K_Q"}},
        {"highest price", kMotor, {"--price", "1000000"}, 0, {}},
        {"negative zero", kMotor, {"--kq", "-0", "--price", "-0"}, 0, {}},
        {"no-load current at the rated one",
         motorWith([](MotorParameters& m) { m.noLoadCurrent = 35.9f; }),
         {},
         0,
         {"空载电流 35.9 A", "额定电流 35.9 A"}},
        {"no-load current above the rated one",
         motorWith([](MotorParameters& m) { m.noLoadCurrent = 40; }),
         {},
         0,
         {"空载电流 40 A", "额定电流 35.9 A"}},
        {"rated apparent power well below the input",
         motorWith([](MotorParameters& m) {
             // The expected 13.16 equals √3 × 380 × 20 / 1000, from kMotor's 380 and this current
             // of 20, and 20.33 equals 18.5 / 0.91, from kMotor's 18.5 and 91.
             m.ratedCurrent = 20;
             m.noLoadCurrent = 5;
         }),
         {},
         0,
         {"额定视在功率", "13.16 kVA", "20.33 kW"}},
        {"no-load reactive power above the rated one",
         motorWith([](MotorParameters& m) {
             m.ratedCurrent = 31;
             m.noLoadCurrent = 20;
         }),
         {},
         0,
         {"空载无功功率", "额定无功功率"}},
        {"efficiency of 100 %",
         motorWith([](MotorParameters& m) { m.ratedEfficiency = 100; }),
         {},
         0,
         {"额定效率 100 % 应小于 100 %"}},
        {"efficiency above 100 %",
         motorWith([](MotorParameters& m) { m.ratedEfficiency = 105; }),
         {},
         0,
         {"额定效率 105 %"}},
    };
    test::TempDir dir;
    std::vector<RawFrame> samples; // about 70 % load
    for (float p : {14.1f, 14.2f, 14.1f})
        samples.push_back({80, 400, p, 0, 0, 0, 0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One name is reused, so each case writes its recording over the last one.
        const auto file = dir / "run.KLN";
        test::writeRecording(file, c.motor, samples, 3);
        std::vector<std::string> args = {"verdict", file.string(), "--format", "json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const test::CliResult r = test::runCli(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // A refused setting prints nothing on stdout and gives its reason on stderr, so there is
        // no JSON to check.
        if (c.status == 2) {
            EXPECT_EQ(r.out, "");
            for (const char* part : c.says)
                EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
            continue;
        }
        // Checked on the raw text because a JSON parser reads -0 as 0 and would hide it.
        EXPECT_EQ(r.out.find("-0,"), std::string::npos) << r.out;
        const QJsonObject object = parsed(r.out).object();
        // With no expected reason the case must give a real verdict, and its yearly cost must be a
        // number even at the highest price.
        if (c.says.empty()) {
            EXPECT_NE(object["verdict"].toString(), "no_verdict")
                << object["reason"].toString().toStdString();
            EXPECT_TRUE(object["yearly_energy_cost_yuan"].isDouble());
            continue;
        }
        // A nameplate that contradicts itself gives no verdict, yet nothing is missing, so
        // missing_data stays empty and the reason carries the values.
        EXPECT_EQ(object["verdict"].toString(), "no_verdict");
        EXPECT_TRUE(object["beta_JJ"].isNull());
        EXPECT_TRUE(object["missing_data"].toArray().isEmpty());
        const std::string reason = object["reason"].toString().toStdString();
        for (const char* part : c.says)
            EXPECT_NE(reason.find(part), std::string::npos) << part << "\n" << reason;
    }
}

#ifndef _WIN32
// A file name that is no UTF-8 (as Linux allows) is escaped, so that the output stays UTF-8.
TEST(VerdictJson, FileNamesThatAreNoUtf8AreEscaped) {
    test::TempDir dir;
    // The bytes 0xFF and 0xFE cannot appear in valid UTF-8.
    const auto odd = dir / "run-\xff\xfe.KLN";
    test::writeRecording(odd, kMotor, {{80, 400, 14, 0, 0, 0, 0, 0, 0}}, 1);
    // Each invalid byte is expected as a backslash, an x and two uppercase hex digits, and this
    // form is the same in JSON and CSV.
    const std::string escaped = (dir / "run-\\xFF\\xFE.KLN").string();
    const test::CliResult json = test::runCli({"verdict", odd.string(), "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(parsed(json.out).object()["file"].toString().toStdString(), escaped);
    const test::CliResult csv = test::runCli({"verdict", odd.string(), "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_TRUE(isValidUtf8(csv.out)) << csv.out;
    EXPECT_NE(csv.out.find(escaped), std::string::npos) << csv.out;
}
#endif

} // namespace
} // namespace keln
