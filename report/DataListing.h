#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace keln {

struct AppState;
class DrawingSurface;
class ReportRecording;
struct ReportRequest;

// The column heading and unit lines of the listing, exactly as printed.
extern const char* const kListingHeading;
extern const char* const kListingUnits;
// Rows on the first page of the listing and on every later one.
inline constexpr int kFirstPageRows = 60;
inline constexpr int kLaterPageRows = 65;

struct ListingRange {
    std::int64_t first = 1;
    std::int64_t last = 0;
};

// The listing's range from the texts of its two boxes: numbers rounded to the nearest
// whole one (halves to even), a first below 1 taken as 1 and a last above the sample
// count as the count. Nothing, with a message naming the box, when a text is no number.
std::optional<ListingRange> listingRangeOf(const std::string& firstText, const std::string& lastText,
                                           std::uint64_t sampleCount, std::string& error);

// The data listing: the identification block, then one row per sample of the range
// under the column heading, 60 rows on the first page and 65 on later ones, each page
// closed by its number, the last by "-- END --". A row's motor columns show what the
// analysis window shows for the sample: the running data, zeros below the no-load power
// or without motor data, nothing when the motor generates. False with the reason when
// the file cannot be read.
bool printDataListing(DrawingSurface& page, ReportRecording& recording, const AppState& state,
                      const ReportRequest& request, const ListingRange& range, std::string& error);

} // namespace keln
