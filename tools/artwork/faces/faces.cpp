#include "face.hpp"

namespace veltor::tools::faces {

std::span<const Face> all_faces() {
  // The held frames fall where those faces rest: the monocle's eye between two glances, the
  // confused face between its two shrugs.
  static const Face kFaces[] = {
      {"wait1", draw_thinking},
      {"wait2", draw_monocle, 75},
      {"success1", draw_hearts},
      {"success2", draw_party},
      {"error1", draw_confused, 70},
      {"error2", draw_pleading},
  };
  return kFaces;
}

}  // namespace veltor::tools::faces
