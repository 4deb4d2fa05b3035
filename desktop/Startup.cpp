/*
 * Runs the program's stages in order inside one try block, so an error in one skips the rest and
 * reaches ShowException.
 */
#include "desktop/Startup.h"

#include "desktop/Unit1.h"
#include "desktop/vcl/Application.h"

namespace tapmint {

int WinMain(DesktopPlatform& platform) {
  TApplication application(platform);
  try {
    application.Initialize();
    application.CreateForm(Form1);
    application.Run();
  } catch (const Exception& error) {
    application.ShowException(error);
  } catch (...) {
    application.ShowException(Exception(""));
  }
  return 0;
}

}  // namespace tapmint
