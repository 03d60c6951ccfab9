#include "labels/city_label.h"

namespace quarlen {

CityLabel buildCityLabel(const UserRecord&, const Text255&) {
  return CityLabel();
}
Text25 stripTrailing(Bytes) {
  return Text25();
}
Text25 stripLeadingState(Bytes) {
  return Text25();
}
Text25 stripLeadingPhone(Bytes) {
  return Text25();
}

}  // namespace quarlen
