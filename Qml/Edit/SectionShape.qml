import QtQuick 2.15
import "../Controls"

// The shape section: five top sliders (slim, curvy or built by the
// subject's gender, lift, tall) and four closed groups (torso, arms, legs,
// skeleton), one open at a time; the arms and legs have a left and a right
// row with their own children. Every slider slides from the centre and
// talks to the shape mode by its untranslated name.
EditingSection {
    id: section

    // The subject is a woman ("curvy") or a man ("built").
    property bool female: true
    readonly property var groups: [torso, arms, legs, skeleton]

    section_title: qsTr("shape sliders")
    section_handle: "shape sliders"
    section_identifier_color: properties.get("SHAPE_SECTION_IDENTIFIER_COLOR")
    core_mode_object: typeof shape_mode !== "undefined" ? shape_mode : null
    core_mode_name: "EDIT_SHAPE"
    help_icon_base_name: "shape"
    use_lite_mode_help: true
    enabled_in_lite_mode: false

    // Opening one group closes the other three.
    function close_groups_except(group) {
        for (var i = 0; i < groups.length; ++i)
            if (groups[i] !== group)
                groups[i].open_flag = false
    }

    readonly property var component_map: ({
        "SliderSlim": s_slim,
        "SliderCurvy": s_curvy,
        "SliderLift": s_lift,
        "SliderBuilt": s_built,
        "SliderTall": s_tall,
        "SliderGroupTorso": torso,
        "SliderMasterTorso": s_master_torso,
        "SliderChest": s_chest,
        "SliderWaist": s_waist,
        "SliderHips": s_hips,
        "SliderTummy": s_tummy,
        "SliderBottom": s_bottom,
        "SliderLiftChest": s_lift_chest,
        "SliderLiftTummy": s_lift_tummy,
        "SliderLiftBottom": s_lift_bottom,
        "SliderGroupArm": arms,
        "SliderMasterArm": s_master_arms,
        "SldierArmLeft": s_left_arm,
        "SliderArmLeftUpper": s_left_upper_arm,
        "SliderArmLeftLift": s_lift_left_arm,
        "SliderArmLeftLower": s_left_lower_arm,
        "SliderArmLeftWrist": s_left_wrist,
        "SliderArmRight": s_right_arm,
        "SliderArmRightUpper": s_right_upper_arm,
        "SliderArmRightLift": s_lift_right_arm,
        "SliderArmRightLower": s_right_lower_arm,
        "SliderArmRightWrist": s_right_wrist,
        "SliderGroupLegs": legs,
        "SliderMasterLegs": s_master_legs,
        "SliderLegLeft": s_left_leg,
        "SliderLegLeftUpper": s_left_upper_leg,
        "SliderLegLeftThigh": s_left_thigh,
        "SliderLegLeftKnee": s_left_knee,
        "SliderLegLeftLower": s_left_lower_leg,
        "SliderLegLeftAnkle": s_left_ankle,
        "SliderLegRight": s_right_leg,
        "SliderLegRightUpper": s_right_upper_leg,
        "SliderLegRightThigh": s_right_thigh,
        "SliderLegRightKnee": s_right_knee,
        "SliderLegRightLower": s_right_lower_leg,
        "SliderLegRightAnkle": s_right_ankle,
        "SliderGroupSkeleton": skeleton,
        "SliderNeckStretch": s_stretch_neck,
        "SliderFaceTranslate": s_translate_face,
        "SliderShouldersWiden": s_widen_shoulders,
        "SliderElbowLeftExtrude": s_left_elbow,
        "SliderElbowRightExtrude": s_right_elbow,
        "SliderHipsTilt": s_tilt_hips,
        "SliderTorsoLength": s_stretch_torso,
        "SliderHipsHeight": s_hip_height,
        "SliderLegsLength": s_leg_length,
        "CoreMode": core_mode_object
    })

    Connections {
        target: typeof ky_signals !== "undefined" ? ky_signals : null
        ignoreUnknownSignals: true
        function onSetShapeModeGender(genderFemale) { section.female = genderFemale }
    }

        ShapeSlider {
            id: s_slim
            objectName: "slim"
            mode: section.core_mode_object
            slider_text: qsTr("slim")
            unique_slider_name: "slim"
            offset_level: 0
            help_key: "SliderSlim"
            visible: section.state !== "CLOSED"
            top_slider: true
        }
        ShapeSlider {
            id: s_curvy
            objectName: "curvy"
            mode: section.core_mode_object
            slider_text: qsTr("curvy")
            unique_slider_name: "curvy"
            offset_level: 0
            help_key: "SliderCurvy"
            visible: section.state !== "CLOSED" && section.female
            top_slider: true
        }
        ShapeSlider {
            id: s_lift
            objectName: "lift"
            mode: section.core_mode_object
            slider_text: qsTr("lift")
            unique_slider_name: "lift"
            offset_level: 0
            help_key: "SliderLift"
            visible: section.state !== "CLOSED"
            top_slider: true
        }
        ShapeSlider {
            id: s_built
            objectName: "built"
            mode: section.core_mode_object
            slider_text: qsTr("built")
            unique_slider_name: "built"
            offset_level: 0
            help_key: "SliderBuilt"
            visible: section.state !== "CLOSED" && !section.female
            top_slider: true
        }
        ShapeSlider {
            id: s_tall
            objectName: "tall"
            mode: section.core_mode_object
            slider_text: qsTr("tall")
            unique_slider_name: "tall"
            offset_level: 0
            help_key: "SliderTall"
            visible: section.state !== "CLOSED"
            top_slider: true
        }
        KYBodySlider {
            id: torso
            objectName: "torso"
            width: parent ? parent.width : 0
            slider_text: qsTr("torso")
            has_slider: false
            has_children: true
            open_flag: false
            visible: section.state !== "CLOSED"
            section_on_tooltip: "<center>" + qsTr("click for torso") + "<br/>" + qsTr("sliders") + "</center>"
            section_off_tooltip: "<center>" + qsTr("click to hide") + "<br/>" + qsTr("sliders") + "</center>"
            onOpen_flagChanged: {
                if (open_flag)
                    section.close_groups_except(torso)
            }
        }
        ShapeSlider {
            id: s_master_torso
            objectName: "master torso"
            mode: section.core_mode_object
            slider_text: qsTr("master")
            unique_slider_name: "master torso"
            offset_level: 0
            help_key: "SliderMasterTorso"
            visible: torso.open && torso.visible
        }
        ShapeSlider {
            id: s_chest
            objectName: "chest"
            mode: section.core_mode_object
            slider_text: qsTr("chest")
            unique_slider_name: "chest"
            offset_level: 1
            help_key: "SliderChest"
            visible: torso.open && torso.visible
        }
        ShapeSlider {
            id: s_waist
            objectName: "waist"
            mode: section.core_mode_object
            slider_text: qsTr("waist")
            unique_slider_name: "waist"
            offset_level: 1
            help_key: "SliderWaist"
            visible: torso.open && torso.visible
        }
        ShapeSlider {
            id: s_hips
            objectName: "hips"
            mode: section.core_mode_object
            slider_text: qsTr("hips")
            unique_slider_name: "hips"
            offset_level: 1
            help_key: "SliderHips"
            visible: torso.open && torso.visible
        }
        ShapeSlider {
            id: s_tummy
            objectName: "tummy"
            mode: section.core_mode_object
            slider_text: qsTr("abdomen")
            unique_slider_name: "tummy"
            offset_level: 1
            help_key: "SliderTummy"
            visible: torso.open && torso.visible
        }
        ShapeSlider {
            id: s_bottom
            objectName: "bottom"
            mode: section.core_mode_object
            slider_text: qsTr("bottom")
            unique_slider_name: "bottom"
            offset_level: 1
            help_key: "SliderBottom"
            visible: torso.open && torso.visible
        }
        ShapeSlider {
            id: s_lift_chest
            objectName: "lift chest"
            mode: section.core_mode_object
            slider_text: qsTr("chest height")
            unique_slider_name: "lift chest"
            offset_level: 1
            help_key: "SliderLiftChest"
            visible: torso.open && torso.visible
        }
        ShapeSlider {
            id: s_lift_tummy
            objectName: "lift tummy"
            mode: section.core_mode_object
            slider_text: qsTr("abdomen height")
            unique_slider_name: "lift tummy"
            offset_level: 1
            help_key: "SliderLiftTummy"
            visible: torso.open && torso.visible
        }
        ShapeSlider {
            id: s_lift_bottom
            objectName: "lift bottom"
            mode: section.core_mode_object
            slider_text: qsTr("bottom height")
            unique_slider_name: "lift bottom"
            offset_level: 1
            help_key: "SliderLiftBottom"
            visible: torso.open && torso.visible
        }
        KYBodySlider {
            id: arms
            objectName: "arms"
            width: parent ? parent.width : 0
            slider_text: qsTr("arms")
            has_slider: false
            has_children: true
            open_flag: false
            visible: section.state !== "CLOSED"
            section_on_tooltip: "<center>" + qsTr("click for arm") + "<br/>" + qsTr("sliders") + "</center>"
            section_off_tooltip: "<center>" + qsTr("click to hide") + "<br/>" + qsTr("sliders") + "</center>"
            onOpen_flagChanged: {
                if (open_flag)
                    section.close_groups_except(arms)
            }
        }
        ShapeSlider {
            id: s_master_arms
            objectName: "master arms"
            mode: section.core_mode_object
            slider_text: qsTr("master")
            unique_slider_name: "master arms"
            offset_level: 0
            help_key: "SliderMasterArm"
            visible: arms.open && arms.visible
        }
        ShapeSlider {
            id: s_left_arm
            objectName: "left arm"
            mode: section.core_mode_object
            slider_text: qsTr("left")
            unique_slider_name: "left arm"
            offset_level: 1
            has_children: true
            open_flag: false
            help_key: "SldierArmLeft"
            visible: arms.open && arms.visible
        }
        ShapeSlider {
            id: s_left_upper_arm
            objectName: "left upper arm"
            mode: section.core_mode_object
            slider_text: qsTr("upper")
            unique_slider_name: "left upper arm"
            offset_level: 2
            help_key: "SliderArmLeftUpper"
            visible: s_left_arm.open && s_left_arm.visible
        }
        ShapeSlider {
            id: s_lift_left_arm
            objectName: "lift left arm"
            mode: section.core_mode_object
            slider_text: qsTr("lift")
            unique_slider_name: "lift left arm"
            offset_level: 2
            help_key: "SliderArmLeftLift"
            visible: s_left_arm.open && s_left_arm.visible
        }
        ShapeSlider {
            id: s_left_lower_arm
            objectName: "left lower arm"
            mode: section.core_mode_object
            slider_text: qsTr("lower")
            unique_slider_name: "left lower arm"
            offset_level: 2
            help_key: "SliderArmLeftLower"
            visible: s_left_arm.open && s_left_arm.visible
        }
        ShapeSlider {
            id: s_left_wrist
            objectName: "left wrist"
            mode: section.core_mode_object
            slider_text: qsTr("wrist")
            unique_slider_name: "left wrist"
            offset_level: 2
            help_key: "SliderArmLeftWrist"
            visible: s_left_arm.open && s_left_arm.visible
        }
        ShapeSlider {
            id: s_right_arm
            objectName: "right arm"
            mode: section.core_mode_object
            slider_text: qsTr("right")
            unique_slider_name: "right arm"
            offset_level: 1
            has_children: true
            open_flag: false
            help_key: "SliderArmRight"
            visible: arms.open && arms.visible
        }
        ShapeSlider {
            id: s_right_upper_arm
            objectName: "right upper arm"
            mode: section.core_mode_object
            slider_text: qsTr("upper")
            unique_slider_name: "right upper arm"
            offset_level: 2
            help_key: "SliderArmRightUpper"
            visible: s_right_arm.open && s_right_arm.visible
        }
        ShapeSlider {
            id: s_lift_right_arm
            objectName: "lift right arm"
            mode: section.core_mode_object
            slider_text: qsTr("lift")
            unique_slider_name: "lift right arm"
            offset_level: 2
            help_key: "SliderArmRightLift"
            visible: s_right_arm.open && s_right_arm.visible
        }
        ShapeSlider {
            id: s_right_lower_arm
            objectName: "right lower arm"
            mode: section.core_mode_object
            slider_text: qsTr("lower")
            unique_slider_name: "right lower arm"
            offset_level: 2
            help_key: "SliderArmRightLower"
            visible: s_right_arm.open && s_right_arm.visible
        }
        ShapeSlider {
            id: s_right_wrist
            objectName: "right wrist"
            mode: section.core_mode_object
            slider_text: qsTr("wrist")
            unique_slider_name: "right wrist"
            offset_level: 2
            help_key: "SliderArmRightWrist"
            visible: s_right_arm.open && s_right_arm.visible
        }
        KYBodySlider {
            id: legs
            objectName: "legs"
            width: parent ? parent.width : 0
            slider_text: qsTr("legs")
            has_slider: false
            has_children: true
            open_flag: false
            visible: section.state !== "CLOSED"
            section_on_tooltip: "<center>" + qsTr("click for leg") + "<br/>" + qsTr("sliders") + "</center>"
            section_off_tooltip: "<center>" + qsTr("click to hide") + "<br/>" + qsTr("sliders") + "</center>"
            onOpen_flagChanged: {
                if (open_flag)
                    section.close_groups_except(legs)
            }
        }
        ShapeSlider {
            id: s_master_legs
            objectName: "master legs"
            mode: section.core_mode_object
            slider_text: qsTr("master")
            unique_slider_name: "master legs"
            offset_level: 0
            help_key: "SliderMasterLegs"
            visible: legs.open && legs.visible
        }
        ShapeSlider {
            id: s_left_leg
            objectName: "left leg"
            mode: section.core_mode_object
            slider_text: qsTr("left")
            unique_slider_name: "left leg"
            offset_level: 1
            has_children: true
            open_flag: false
            help_key: "SliderLegLeft"
            visible: legs.open && legs.visible
        }
        ShapeSlider {
            id: s_left_upper_leg
            objectName: "left upper leg"
            mode: section.core_mode_object
            slider_text: qsTr("upper")
            unique_slider_name: "left upper leg"
            offset_level: 2
            help_key: "SliderLegLeftUpper"
            visible: s_left_leg.open && s_left_leg.visible
        }
        ShapeSlider {
            id: s_left_thigh
            objectName: "left thigh"
            mode: section.core_mode_object
            slider_text: qsTr("thigh")
            unique_slider_name: "left thigh"
            offset_level: 2
            help_key: "SliderLegLeftThigh"
            visible: s_left_leg.open && s_left_leg.visible
        }
        ShapeSlider {
            id: s_left_knee
            objectName: "left knee"
            mode: section.core_mode_object
            slider_text: qsTr("knee")
            unique_slider_name: "left knee"
            offset_level: 2
            help_key: "SliderLegLeftKnee"
            visible: s_left_leg.open && s_left_leg.visible
        }
        ShapeSlider {
            id: s_left_lower_leg
            objectName: "left lower leg"
            mode: section.core_mode_object
            slider_text: qsTr("lower")
            unique_slider_name: "left lower leg"
            offset_level: 2
            help_key: "SliderLegLeftLower"
            visible: s_left_leg.open && s_left_leg.visible
        }
        ShapeSlider {
            id: s_left_ankle
            objectName: "left ankle"
            mode: section.core_mode_object
            slider_text: qsTr("ankle")
            unique_slider_name: "left ankle"
            offset_level: 2
            help_key: "SliderLegLeftAnkle"
            visible: s_left_leg.open && s_left_leg.visible
        }
        ShapeSlider {
            id: s_right_leg
            objectName: "right leg"
            mode: section.core_mode_object
            slider_text: qsTr("right")
            unique_slider_name: "right leg"
            offset_level: 1
            has_children: true
            open_flag: false
            help_key: "SliderLegRight"
            visible: legs.open && legs.visible
        }
        ShapeSlider {
            id: s_right_upper_leg
            objectName: "right upper leg"
            mode: section.core_mode_object
            slider_text: qsTr("upper")
            unique_slider_name: "right upper leg"
            offset_level: 2
            help_key: "SliderLegRightUpper"
            visible: s_right_leg.open && s_right_leg.visible
        }
        ShapeSlider {
            id: s_right_thigh
            objectName: "right thigh"
            mode: section.core_mode_object
            slider_text: qsTr("thigh")
            unique_slider_name: "right thigh"
            offset_level: 2
            help_key: "SliderLegRightThigh"
            visible: s_right_leg.open && s_right_leg.visible
        }
        ShapeSlider {
            id: s_right_knee
            objectName: "right knee"
            mode: section.core_mode_object
            slider_text: qsTr("knee")
            unique_slider_name: "right knee"
            offset_level: 2
            help_key: "SliderLegRightKnee"
            visible: s_right_leg.open && s_right_leg.visible
        }
        ShapeSlider {
            id: s_right_lower_leg
            objectName: "right lower leg"
            mode: section.core_mode_object
            slider_text: qsTr("lower")
            unique_slider_name: "right lower leg"
            offset_level: 2
            help_key: "SliderLegRightLower"
            visible: s_right_leg.open && s_right_leg.visible
        }
        ShapeSlider {
            id: s_right_ankle
            objectName: "right ankle"
            mode: section.core_mode_object
            slider_text: qsTr("ankle")
            unique_slider_name: "right ankle"
            offset_level: 2
            help_key: "SliderLegRightAnkle"
            visible: s_right_leg.open && s_right_leg.visible
        }
        KYBodySlider {
            id: skeleton
            objectName: "skeleton"
            width: parent ? parent.width : 0
            slider_text: qsTr("skeleton")
            has_slider: false
            has_children: true
            open_flag: false
            visible: section.state !== "CLOSED"
            section_on_tooltip: "<center>" + qsTr("click for head and") + "<br/>" + qsTr("shoulders sliders") + "</center>"
            section_off_tooltip: "<center>" + qsTr("click to hide") + "<br/>" + qsTr("sliders") + "</center>"
            onOpen_flagChanged: {
                if (open_flag)
                    section.close_groups_except(skeleton)
            }
        }
        ShapeSlider {
            id: s_stretch_neck
            objectName: "stretch neck"
            mode: section.core_mode_object
            slider_text: qsTr("neck length")
            unique_slider_name: "stretch neck"
            offset_level: 1
            help_key: "SliderNeckStretch"
            visible: skeleton.open && skeleton.visible
        }
        ShapeSlider {
            id: s_translate_face
            objectName: "translate face"
            mode: section.core_mode_object
            slider_text: qsTr("face position")
            unique_slider_name: "translate face"
            offset_level: 1
            help_key: "SliderFaceTranslate"
            visible: skeleton.open && skeleton.visible
        }
        ShapeSlider {
            id: s_widen_shoulders
            objectName: "widen shoulders"
            mode: section.core_mode_object
            slider_text: qsTr("shoulder width")
            unique_slider_name: "widen shoulders"
            offset_level: 1
            help_key: "SliderShouldersWiden"
            visible: skeleton.open && skeleton.visible
        }
        ShapeSlider {
            id: s_left_elbow
            objectName: "left elbow"
            mode: section.core_mode_object
            slider_text: qsTr("left elbow")
            unique_slider_name: "left elbow"
            offset_level: 1
            help_key: "SliderElbowLeftExtrude"
            visible: skeleton.open && skeleton.visible
        }
        ShapeSlider {
            id: s_right_elbow
            objectName: "right elbow"
            mode: section.core_mode_object
            slider_text: qsTr("right elbow")
            unique_slider_name: "right elbow"
            offset_level: 1
            help_key: "SliderElbowRightExtrude"
            visible: skeleton.open && skeleton.visible
        }
        ShapeSlider {
            id: s_tilt_hips
            objectName: "tilt hips"
            mode: section.core_mode_object
            slider_text: qsTr("hips angle")
            unique_slider_name: "tilt hips"
            offset_level: 1
            help_key: "SliderHipsTilt"
            visible: skeleton.open && skeleton.visible
        }
        ShapeSlider {
            id: s_stretch_torso
            objectName: "stretch torso"
            mode: section.core_mode_object
            slider_text: qsTr("torso length")
            unique_slider_name: "stretch torso"
            offset_level: 1
            help_key: "SliderTorsoLength"
            visible: skeleton.open && skeleton.visible
        }
        ShapeSlider {
            id: s_hip_height
            objectName: "hip height"
            mode: section.core_mode_object
            slider_text: qsTr("hip height")
            unique_slider_name: "hip height"
            offset_level: 1
            help_key: "SliderHipsHeight"
            visible: skeleton.open && skeleton.visible
        }
        ShapeSlider {
            id: s_leg_length
            objectName: "leg length"
            mode: section.core_mode_object
            slider_text: qsTr("leg length")
            unique_slider_name: "leg length"
            offset_level: 1
            help_key: "SliderLegsLength"
            visible: skeleton.open && skeleton.visible
        }
}
