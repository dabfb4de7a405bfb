// The code of the version fixture library: none is needed beyond an export to link.
extern "C" __declspec(dllexport) int VersionFixtureMarker() { return 1; }
