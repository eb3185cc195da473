/*
 * Fills the event action table with the scene's handlers. A static table pairs each action type
 * constant with the function that runs records of that type, and one loop passes every pair to
 * RegisterEventAction. Registration also installs RemapAllObjectLinks as the hook that fixes the
 * records' object references when destroying an object renumbers the lists.
 */
#include "scene/actions.h"

#include "objects/actiontable.h"
#include "objects/objlookup.h"
#include "scene/scene.h"

// Adding a scene action takes only a new pair in the table below; the loop needs no change.
void RegisterSceneActions() {
    // Static and const, so the table is built once and only read on later calls.
    static const struct {
        // The action type number that a record carries and the table is keyed by.
        int32_t type;
        // The function the action table calls with the record when an action of this type runs.
        EventActionHandler handler;
    } kActions[] = {
        {ActionStartLevel, StartLevelAction},
        {ActionReplaceObjectType, ReplaceObjectTypeAction},
        {ActionSetSkyObject, SetSkyObjectAction},
        {ActionTransferPlayerState, TransferPlayerStateAction},
        {ActionSaveSlot, SaveSlotAction},
        {ActionPlayMusic, PlayMusicAction},
        {ActionStopMusic, StopMusicAction},
        {ActionFadeMusic, FadeMusicAction},
        {ActionLoadSound, LoadSoundAction},
        {ActionPlaySoundAtObject, PlaySoundAtObjectAction},
        {ActionStopSounds, StopSoundsAction},
        {ActionSetSoundGains, SetSoundGainsAction},
        {ActionSetSoundSourceParam, SetSoundSourceParamAction},
        {ActionPlayVideo, PlayVideoAction},
        {ActionSetCinemaBorders, SetCinemaBordersAction},
        {ActionSetTimeScale, SetTimeScaleAction},
        {ActionShowScreenMessage, ShowScreenMessageAction},
        {ActionLoadCursorFile, LoadCursorFileAction},
        {ActionUseCurrentCursor, UseCurrentCursorAction},
        {ActionUseAlternateCursor, UseAlternateCursorAction},
        {ActionShakeCamera, ShakeCameraAction},
        {ActionCameraFollowTrajectory, CameraFollowTrajectoryAction},
        {ActionCameraBehindObject, CameraBehindObjectAction},
        {ActionSetCameraPlacement, SetCameraPlacementAction},
        {ActionSetCameraHeight, SetCameraHeightAction},
        {ActionSetCameraSmoothing, SetCameraSmoothingAction},
        {ActionSetFieldOfView, SetFieldOfViewAction},
        {ActionRestoreCameraMode, RestoreCameraModeAction},
        {ActionPushPopCameraState, PushPopCameraStateAction},
        {ActionSetCameraCarriedObject, SetCameraCarriedObjectAction},
        {ActionAddCameraKey, AddCameraKeyAction},
        {ActionSystemCommand, SystemCommandAction},
        {ActionCallPlugin, CallPluginAction},
        {ActionSetEnvironment, SetEnvironmentAction},
        {ActionSetLight, SetLightAction},
        {ActionTextBox, TextBoxAction},
        {ActionBlockInputAction, BlockInputActionAction},
        {ActionAddRopeLink, AddRopeLinkAction},
        {ActionRemoveRopeLink, RemoveRopeLinkAction},
    };
    // Pairs are registered in table order.
    for (const auto& a : kActions) RegisterEventAction(a.type, a.handler);
    // Destroying an object renumbers the lists, so that no record names it any more.
    RemapObjectLinksHook = RemapAllObjectLinks;
}
