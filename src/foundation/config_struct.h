// The per-run configuration record: the option table, flat copies of the option
// values (refreshed by CopyConfigToGlobals_E; the rest of the program reads
// these) and the run-time state the post-configuration steps derive.
//
// Every floor reads it, so it sits here beside GlobalsStruct. The parts that
// higher floors make (the option table, seen-data checksums, page descriptors)
// are held by std::shared_ptr: the maker binds their deleter, so this record
// releases them knowing no more than their names.
#ifndef QUORVEL_FOUNDATION_CONFIG_STRUCT_H
#define QUORVEL_FOUNDATION_CONFIG_STRUCT_H

#include <memory>
#include <vector>

#include "foundation/color.h"
#include "foundation/sstring.h"

// Names are enough for these types because they appear below only behind references, raw pointers
// and shared_ptr. A member held by value, as the colours are, would need the full definition
// included here.
struct GlobalsStruct;
class ConfigCommand;
class PageDescriptor;
class LogFieldInfo;
class Filter;
class ChecksumInfo;

// The option table, in declaration order, then appended instances.
using OptionTable = std::vector<ConfigCommand*>;

// The name of a console run's configuration when nothing else names it.
inline constexpr const char* kConsoleConfigName = "cmdlineconfig";

// A new record is empty but readable: numbers are 0, switches false, colours black and raw
// pointers null, apart from filters, which the constructor allocates, and the permission modes,
// which start usable. A 0 or a null can therefore mean "not copied yet" as well as a chosen value,
// and code that runs before the options are copied must allow for both.
struct ConfigStruct {
    // The record keeps no link to gs, and the constructor does not use it. Functions that need
    // both records take both as parameters.
    explicit ConfigStruct(GlobalsStruct& gs);
    // Deletes the filters vector and drops this record's share of each shared_ptr. The arrays
    // behind log_fields and pie_slice_colors are raw pointers that the destructor leaves alone, so
    // they have to be released separately while the record still exists.
    ~ConfigStruct();
    // A copy would hold the same filters pointer, and the two destructors would delete one vector
    // twice.
    ConfigStruct(const ConfigStruct&) = delete;
    ConfigStruct& operator=(const ConfigStruct&) = delete;

    // Fields that mirror an option are overwritten at the next copy from the option table, so a
    // change meant to last has to be made in the table, not only here.
    long max_resident_configurations = 0;
    sstring ip_numbers_cache_file;
    bool server_side_include_mode = false;
    sstring log_to_write_pathname, write_log_entry_for_page;
    bool generate_image = false;
    sstring config_name;
    // These switches are stored independently. Nothing in the record stops look_up_ip_numbers and
    // never_look_up_ip_numbers from both being true, so the code that reads them has to decide
    // which one wins.
    bool look_up_ip_numbers = false, look_up_ip_numbers_before_filtering = false,
         never_look_up_ip_numbers = false, only_look_up_log_ip_numbers = false,
         enable_interview_jump_navigation = false, use_3d_graphs = false;
    // Starts as (0, 0, 0), which points nowhere. Scaling it to unit length before it is set would
    // divide by zero.
    Vector3D light_direction_vector;
    long web_server_port = 0, max_open_files = 0;
    sstring trusted_hosts, cgi_directory;
    bool fine_tune_database = false, single_tab_between_log_fields = false,
         vertical_bar_between_log_fields = false, comma_space_between_log_fields = false,
         european_dates = false, autodetect_log_format = false, show_pie_chart = false,
         show_unique_hosts = false, show_crosslink_icons = false, show_percentages_in_tables = false,
         show_bandwidth_percentages_in_tables = false, show_visitors_percentages_in_tables = false,
         show_num_entries_in_tables = false, show_bandwidth_in_tables = false,
         show_entries_bar_in_tables = false, show_bandwidth_bar_in_tables = false,
         show_visitors_bar_in_tables = false, flatten_page_hierarchy = false,
         share_bar_box_images = false, show_entries_pie_chart = false,
         show_bandwidth_pie_chart = false, show_visitors_pie_chart = false,
         show_entries_cumulative_graph = false, show_entries_bar_graph = false,
         show_bandwidth_cumulative_graph = false, show_bandwidth_bar_graph = false,
         show_visitors_cumulative_graph = false, show_visitors_bar_graph = false;
    sstring entry_name, language_module_pathname, fill_pathname_fields_with, log_modification_time,
        expire_database_data, internal_scratch_option, browse_for_pathname, browse_for_command,
        browse_for_interview_page, edit_limits, expanded_edit_limits_items,
        generate_html_to_directory;
    long generate_html_click_depth = 0, page_hits_link_cutoff = 0;
    bool omit_leaf_links_offline = false, omit_cross_reference_links_offline = false,
         require_password = false;
    sstring config_password, config_view_statistics_password, command_line_password,
        database_directory;
    // Permission modes; folders 0755, files 0644, files holding passwords or
    // configurations 0600, until the first copy of options.
    unsigned long default_permissions = 0644, database_file_permissions = 0644,
                  database_directory_permissions = 0755, configuration_file_permissions = 0600,
                  configuration_directory_permissions = 0755,
                  temporary_config_file_permissions = 0600,
                  default_configuration_file_permissions = 0600, password_file_permissions = 0600,
                  image_file_permissions = 0644, image_directory_permissions = 0755,
                  server_directory_permissions = 0755, quorvel_info_directory_permissions = 0755;
    bool print_subitems = false;
    sstring print_subitems_field;
    bool help = false;
    sstring help_on, show_configuration_status;
    // Null until a descriptor is assigned, so test it before use. Another holder of the same
    // shared_ptr keeps the descriptor alive after this record is gone.
    std::shared_ptr<PageDescriptor> stats_page_descriptor;
    long stats_page_field = 0;
    std::shared_ptr<PageDescriptor> get_hits_descriptor;
    bool get_hits_given = false;
    sstring interview_page, interview;
    bool show_options = false, show_stats = false, count_hits = false, count_bandwidth = false,
         omit_ip_numbers_from_host_hierarchy = false, cache_superitems = false,
         prompt_before_erasing_database = false, force_database_reload = false;
    std::shared_ptr<PageDescriptor> apparent_root_descriptor;
    // The hash table factors are whole numbers: a factor of 1.5 stored here would become 1.
    long max_hits_table_rows = 0, max_bandwidth_table_rows = 0, hash_table_starting_size = 0,
         hash_table_surplus_factor = 0, hash_table_expansion_factor = 0, log_block_size = 0;
    bool hide_options_controls = false, hide_in_user_menu = false, show_docs_links_in_stats = false,
         hide_summary_table_section = false, show_section_turndown_controls = false,
         generate_bookmark = false, generate_hits_pie_chart = false, generate_hits_table = false,
         generate_bandwidth_pie_chart = false, generate_bandwidth_table = false,
         generate_line_graph = false, generate_reverse_chronological_line_graph = false,
         generate_related_pages_links = false, generate_hours_of_day_table = false,
         generate_hours_of_day_average_table = false, generate_days_of_week_table = false,
         generate_days_of_week_average_table = false, generate_search_terms_table = false;
    long filter_count = 0;
    sstring read_from_config_file, write_to_config_file;
    long skip_log_entries = 0, skip_first_log_entries = 0;
    bool filter_before_skipping = false;
    long verbose = 0;
    bool all_output_to_master_config = false, multitask = false;
    long multitask_ticks = 0;
    bool compact_tables = false, print_version = false;
    long progress_page_interval = 0;
    bool use_progress_bar = false, show_advanced_progress_info = false, use_multithreading = false,
         multithread_log_reading = false, generate_weekdays = false,
         generate_domain_descriptions = false, generate_path_reference_icons = false,
         show_instructions = false, show_full_instructions = false, show_summary_table = false,
         show_all_overview_data = false;
    sstring site_name, page_header, page_footer, page_header_file, page_footer_file,
        page_frame_command;
    bool optimize = false, optimize_items = false, omit_empty_page_links = false,
         use_tables = false, sort_chronologically = false,
         sort_full_time_trace_chronologically = false;
    sstring sort_by;
    long max_table_item_length = 0;
    bool show_full_info_on_single_hits = false, show_summary_table_hints = false;
    double hits_cutoff = 0, bandwidth_cutoff = 0;
    sstring config_interview_type;
    long calendar_month_columns = 0, max_table_bar_length = 0, table_bar_height = 0;
    sstring bar_unit_image, left_bar_cap_image, right_bar_cap_image;
    // Each colour is three bytes from 0 to 255, and black (0, 0, 0) until set. Black is also a
    // valid choice, so it cannot serve as a test for a missing colour.
    CCColor statistics_page_background_color, interview_title_color, documentation_title_color,
        menu_button_color, summary_button_color, options_button_color, bar_top_color,
        bar_middle_color, bar_bottom_color, html_table_bar_color, bandwidth_table_bar_color,
        visitors_table_bar_color;
    // Each of the four disable switches has a twin ending in _offline that is stored separately.
    // Setting one leaves the other as it was, so hiding a view in both cases takes both.
    bool place_limits_at_top = false, place_sort_bar_at_top = false,
         show_show_hide_toolbar = false, show_flatten_toolbar = false, show_table_toolbar = false,
         place_view_menu_at_top = false, disable_session_info_view = false,
         disable_individual_hits_view = false, disable_all_views_view = false,
         disable_all_computed_views = false, disable_session_info_view_offline = false,
         disable_individual_hits_view_offline = false, disable_all_views_view_offline = false,
         disable_all_computed_views_offline = false;
    bool show_global_annotation_table = false, show_item_annotation_table = false,
         show_table_annotation_table = false, show_pie_chart_annotation_table = false,
         show_line_graph_annotation_table = false, show_basic_config_annotation_table = false,
         show_database_annotation_table = false, show_filters_annotation_table = false,
         show_log_format_annotation_table = false, show_log_field_info_annotation_table = false,
         show_log_source_annotation_table = false, show_structure_annotation_table = false,
         show_misc_options_annotation_table = false, show_mac_annotation_table = false,
         show_header_annotation_table = false, show_security_options_annotation_table = false,
         show_optimization_annotation_table = false, show_program_output_annotation_table = false,
         show_network_annotation_table = false, show_server_side_include_annotation_table = false;
    sstring active_category, active_statistics_view;
    bool show_field_limits_editor_panel = false, show_information_banner = false,
         hide_reload_link = false, show_only_remote_user_configurations = false;
    sstring administrative_remote_user;
    long pie_chart_width = 0, pie_chart_height = 0, pie_chart_depth = 0;
    CCColor pie_chart_line_color, pie_chart_outline_color;
    bool make_pie_chart_slices_clickable = false, make_date_graph_bars_clickable = false;
    long pie_chart_slice_minimum_degrees = 0;
    bool use_tables_for_legend_squares = false, use_tables_for_table_bars = false,
         stretch_bar_unit = false;
    long ignore_last_points_for_equation = 0, date_line_graph_width = 0,
         date_line_graph_height = 0, date_bar_graph_height = 0;
    CCColor date_line_graph_line_color, date_line_graph_outline_color,
        date_line_graph_equation_line_color, date_line_graph_background_color,
        date_line_graph_shading_color, date_line_graph_text_color, date_bar_graph_bar_color;
    bool generate_date_line_graph_equations = false, print_configuration = false;
    long date_offset = 0;
    sstring log_source_type, log_pathname;
    // The composed log source description handed to the log source factory.
    sstring log_source_text;
    sstring log_command, log_regular_expression_directory, log_filename_regular_expression;
    bool show_advanced_log_source_types = false;
    // quorvel_info_directory is the option as given, and info_directory below is worked out from
    // it. Changing the option alone leaves the derived path at its old value until it is derived
    // again.
    sstring write_accepted_entries_to_log, default_page_name, server_root, server_hostname,
        quorvel_info_directory;
    // Derived: quorvel_info_directory standardised.
    sstring info_directory;
    sstring quorvel_server_directory;
    // Derived: the effective server directory.
    sstring server_directory;
    // The option as given, which may lack the final "/". Code that appends a path should start
    // from server_url, where the slash is assured unless the URL is empty.
    sstring quorvel_server_url;
    // Derived: the effective server URL, ending in "/" when not empty.
    sstring server_url;
    // The mode as text; security_level below is the number. The level starts at 0, so a record
    // whose level has not been set yet grants the least of the three.
    sstring security_mode;
    // 0 browse only, 1 browse and modify, 2 browse and modify limited.
    long security_level = 0;
    sstring configuration_mode;
    // An array of pointers with room for log_fields_capacity entries, of which the first
    // log_field_count are in use. The count must not pass the capacity. While the array is still
    // null both are 0, so a loop bounded by the count does not touch it.
    LogFieldInfo** log_fields = nullptr;
    long log_fields_capacity = 0;
    long log_field_count = 0;
    sstring log_file_format, log_file_format_regular_expression;
    bool log_format_is_webstar = false;
    long log_date_format_code = 0, log_time_format_code = 0;
    bool treat_brackets_as_quotes = false;
    sstring log_data_seen_before;
    // The vector holds plain pointers, so destroying it does not by itself delete the ChecksumInfo
    // objects. Whether they go too depends on the deleter given when the shared_ptr was made.
    std::shared_ptr<std::vector<ChecksumInfo*>> seen_data_checksums;
    // Fixes the size of pie_slice_colors. With 6 slices the array holds 7 triples, 21 bytes: slice
    // 1 uses bytes 0 to 2 and slice 7 uses bytes 18 to 20. Raising this number without making the
    // array anew would send reads past its end.
    long max_pie_chart_slices = 0;
    // (max_pie_chart_slices + 1) red, green, blue triples; slice n uses triple n-1.
    unsigned char* pie_slice_colors = nullptr;
    long database_field_count = 0;
    // Slot n-1 holds filter n.
    std::vector<Filter*>* filters = nullptr;
    // Appending an instance can move the vector's storage, which breaks iterators and references
    // into it. The ConfigCommand pointers themselves, and their indexes, stay good.
    std::shared_ptr<OptionTable> config_commands;
    long log_format_code = 0;
};

#endif
