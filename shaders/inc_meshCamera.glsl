// The camera rows every mesh pass reads, written once so the blocks cannot drift from
// render::MeshCameraUniforms (76 bytes): position, right * half width, up * half height
// and unit forward (fourth lanes 0), then the pan in device units and the depth scale.
// Included as members of a std140 block.
    vec4 cameraPos;
    vec4 cameraRight;
    vec4 cameraUp;
    vec4 cameraForward;
    float panX;
    float panY;
    float depthScale;
