/*
 * Turns radio indexes into the enums of the user's choices, and a game type into its display name.
 */
#include "choices/choices.h"

#include "choices/radioselection.h"

namespace pelliwick {

// Starting from no selection, an index of 7 gives 2, Move, and -5 gives NoneSelected.
ConversionMode conversionModeAt(int index) {
    return static_cast<ConversionMode>(selectRadioItem(-1, kConversionModeCount, index).newIndex);
}

std::string_view gameTypeName(GameType type) {
    switch (type) {
        case GameType::Ut2003:
            return "Unreal Tournament 2003";
        case GameType::Ut:
            return "Unreal Tournament";
        case GameType::NoneSelected:
            break;
    }
    return {};
}

GameType gameTypeAt(int index) {
    return static_cast<GameType>(selectRadioItem(-1, kGameTypeCount, index).newIndex);
}

}  // namespace pelliwick
