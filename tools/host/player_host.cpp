/*
 * Drives a module's render callback from a message loop on the calling thread, timing the render
 * call alone and returning why the loop stopped.
 */
#include "host/clock.h"
#include "host/player_host.h"

RenderLoopResult RunRenderLoop(VisModule* module, void (*fill)(VisModule*, void*),
                               bool (*keepGoing)(void*), void* context,
                               void (*afterRender)(VisModule*, double ms, void*), bool paced) {
  RenderLoopResult result;
  while (keepGoing == nullptr || keepGoing(context)) {
    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        result.quitMessage = true;
        break;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
      // Going round again empties the queue before the next frame, so keepGoing is asked once per
      // message as well as once per frame.
      continue;
    }
    if (fill != nullptr) fill(module, context);
    LARGE_INTEGER before, after;
    QueryPerformanceCounter(&before);
    int rendered = module->onRender(module);
    QueryPerformanceCounter(&after);
    ++result.frames;
    // Called before the result is looked at, so the frame that ends the loop is reported too.
    if (afterRender != nullptr)
      afterRender(module, CounterMs(before.QuadPart, after.QuadPart), context);
    if (rendered != 0) {
      result.renderResult = rendered;
      break;
    }
    if (paced) Sleep(static_cast<DWORD>(module->renderDelay));
  }
  return result;
}
