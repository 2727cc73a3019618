#pragma once
#include <span>
#include <string>

#include "audio/error.h"
#include "spatial/measuredSet.h"

namespace valix {

// readSOFA in a child process: libmysofa crashes on some damaged files, and may corrupt memory
// before it does; in a child, that ends the child, and the caller gets "jeu HRTF illisible :
// fichier SOFA abîmé (lecture interrompue)". The measurements come back through a pipe, checked
// as readSOFA checks them. On a platform without fork the file is read in this process.
result<measuredSet> readSOFAApart(std::span<const unsigned char> bytes);

// A SOFA file read as readSOFAApart reads its bytes. Its size is checked before it is read (at
// most maxSOFABytes); a file that cannot be read gives its path and the system's description
// after "jeu HRTF illisible : ".
result<measuredSet> readSOFAFile(const std::string& path);

}  // namespace valix
