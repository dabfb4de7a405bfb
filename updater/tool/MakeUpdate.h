// Makes an update from plain folders with the updater's own packer: one pack per folder
// (its content unpacks into the game folder), the update list that downloads and applies
// each pack, and the remote configuration file that points the version at the list.
#pragma once
#include <string>
#include <vector>

struct MakeUpdateOptions {
    std::vector<std::string> folders;   // each becomes one pack
    std::string outDir;                 // where the packs, list.ini and config.ini go
    std::string baseUrl;                // URL of outDir on the server, without a trailing '/'
    std::string version = "1.0.0";      // the key of the configuration file
    bool other = false;                 // also write the "other" key
    bool compress = false;              // gzip the images (pack names then hold ".zip")
    bool md5 = true;                    // give each entry the md5 of its pack
    std::string packName = "update";    // packs are <packName><n>.r or <packName><n>.zip.r
    std::string password;               // empty: the built-in pack password
};

// False with a reason in error when anything could not be made.
bool MakeUpdate(const MakeUpdateOptions& options, std::string& error);
