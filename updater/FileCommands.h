// The file commands of the update list and the folder walks of DEC, on the UTF-16 paths the
// list checks judged. Each command that fails shows its own error box, naming the paths by
// the narrow texts given (as the list and the game folder spell them).
#pragma once
#include <string>

// DEL: a file, a whole folder, or what a pattern with wildcards matches in one folder. True at
// once when nothing is there. A junction or symbolic link met on the way is removed itself,
// never what it points to.
bool DeletePath(const std::wstring& path, const std::string& text);
// MOVE and COPY: the shell's file operation, silent and without confirmation.
bool MovePath(const std::wstring& source, const std::wstring& target, const std::string& sourceText,
              const std::string& targetText);
bool CopyPath(const std::wstring& source, const std::wstring& target, const std::string& sourceText,
              const std::string& targetText);
// EXEC: starts exactly this program (".exe" added to a name without an extension) with the
// arguments, in the game folder, shown normally, and does not wait. commandLineText names it
// in the error box.
bool RunProgram(const std::wstring& program, const std::wstring& arguments, const std::string& commandLineText);
// Moves what the source folder holds into the target folder (folders made where nothing is,
// files replacing their namesakes). Links are moved as links. False when the source cannot be
// searched or something could not be moved.
bool MoveDirectoryTree(const std::wstring& source, const std::wstring& target);
// Deletes a folder tree; links inside it (or the folder itself, when it is one) are removed
// themselves. Files that cannot be deleted stay. False when the folder cannot be searched.
bool DeleteDirectoryTree(const std::wstring& folder);
