#pragma once

#include <string>

// Creates the sample catalogue in a data folder: the database (classes, books, chapters,
// users, purchases, favourites, comments, presents) and the site content (covers, present
// thumbnails, advertisement images, head pictures, spoken chapter clips, an update archive).
// The same catalogue is produced on every run; only password salts differ.
namespace SampleCatalogue {

constexpr const char *kDatabaseFile = "aurelo.db";
constexpr const char *kContentDir = "site";
constexpr const char *kUpdateArchive = "aurelo-update.zip";
constexpr const char *kDemoUser = "demo";
constexpr const char *kDemoPassword = "demo123";

// Returns true when the folder already holds a catalogue or one was created. small makes
// a single spoken clip instead of several, for quick starts in tests.
bool ensure(const std::string &dataDir, bool small, std::string *error);

} // namespace SampleCatalogue
