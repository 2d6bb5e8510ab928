#pragma once

// Addresses and names of the product, kept in one place so that the entry point
// and the about dialog cannot drift apart.
namespace Velmar {

inline constexpr char kPluginName[] = "Velmar_3DS_SketchUp_Importer";
inline constexpr char kProductWebPage[] = "https://www.velmar.example/sketchup-importer";
inline constexpr char kMakerWebSite[] = "https://www.velmar.example/";

}  // namespace Velmar
