/*
 * Each path or name is a function-local static: it is computed on its first call and returned by
 * reference after that. init calls every value that depends on the environment (the data folder,
 * the password and the program file), which fixes them at that moment. File paths join the data
 * folder and a name with a forward slash.
 */
#include "svr/SvrConstants.h"

#include "gt/core/io/SystemFolders.h"
#include "tunnel/api/DataFolder.h"

using gt::core::String;

namespace tunnel {

char16_t const* const SvrConstants::PROGRAM_NAME = u"QvrSvr";
char16_t const* const SvrConstants::VERSION = u"2.0.7";

String const& SvrConstants::dataDir() {
    static String const dir = DataFolder::path();
    return dir;
}

// This result is not cached, so each call builds a new string. For example, svr.lock gives
// dataDir() followed by "/svr.lock".
String SvrConstants::inDataDir(char16_t const* name) { return dataDir() + u"/" + name; }

String const& SvrConstants::lockFile() {
    static String const path = inDataDir(u"svr.lock");
    return path;
}

String const& SvrConstants::propertiesKey() {
    static String const key = DataFolder::propertiesPassword();
    return key;
}

String const& SvrConstants::propertiesFile() {
    static String const path = inDataDir(DataFolder::PROPERTIES_FILE);
    return path;
}

String const& SvrConstants::statusFile() {
    static String const path = inDataDir(DataFolder::STATUS_FILE);
    return path;
}

String const& SvrConstants::signalFile() {
    static String const path = inDataDir(u"svr.signal");
    return path;
}

String const& SvrConstants::serviceName() {
    static String const name(u"QvrSvr");
    return name;
}

String const& SvrConstants::serviceDisplayName() {
    static String const name(u"Quorvane Service 2.0");
    return name;
}

String const& SvrConstants::serviceCommandLine() {
    // The program path is not quoted here. The service action compares this line as it is with the
    // registered command line when it installs.
    static String const line = gt::core::getProgramFile() + u" --service";
    return line;
}

// serviceName and serviceDisplayName are left out because they are literals that depend on no
// environment.
void SvrConstants::init() {
    dataDir();
    lockFile();
    propertiesKey();
    propertiesFile();
    statusFile();
    signalFile();
    serviceCommandLine();
}

}  // namespace tunnel
