#include "shown_frame.h"

#include "front/machine.h"
#include "front/present.h"
#include "host/headless.h"
#include "image_out.h"

uint32_t ShownFrameHash() {
  return ActiveMachine().Kind() == MachineKind::Accurate ? ShownHash()
                                                         : FrameHash(Headless_Image(), Headless_Width(), Headless_Height());
}
